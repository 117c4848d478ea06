// Reading speed of a metadata-sized document (direct, one pass) and of large authenticate answers
// (generic value, then the two shapes). Bytes per second should stay flat as the size grows.
#include <benchmark/benchmark.h>

#include <string>

#include "json/record.hpp"
#include "yggdrasil/answers.hpp"
#include "yggdrasil/json.hpp"

namespace bench {

// One download address per operating system, filled from the object platform() writes with the
// keys linux, windows and mac.
struct Platform {
  std::string linux, windows, mac;
};
// register_link is read from the key "register", and launcher and client each nest a Platform
// object.
struct Links {
  std::optional<std::string> homepage, register_link;
  std::optional<Platform> launcher, client;
};
// Holds the meta object; the document's "feature.extra" member has no field here.
struct Meta {
  std::optional<std::string> server_name, implementation_name, implementation_version;
  std::optional<Links> links;
  std::optional<std::string> launcher_version, client_version;
};
// Top-level shape of metadata_document(): the meta object, the five-string skinDomains array and
// the key text under signaturePublickey.
struct Payload {
  Meta meta;
  std::vector<std::string> skin_domains;
  std::string key;
};

// Each json_record overload is chosen by a std::type_identity tag and returns a static constexpr
// table pairing member pointers with JSON keys, built once and returned by reference.
const json::Record<Platform>& json_record(std::type_identity<Platform>) {
  static constexpr json::Field<Platform> fields[] = {json::field<&Platform::linux>("linux"),
                                                     json::field<&Platform::windows>("windows"),
                                                     json::field<&Platform::mac>("mac")};
  static constexpr json::Record<Platform> record{"PlatformLinks", fields};
  return record;
}
const json::Record<Links>& json_record(std::type_identity<Links>) {
  static constexpr json::Field<Links> fields[] = {
      json::field<&Links::homepage>("homepage"), json::field<&Links::register_link>("register"),
      json::field<&Links::launcher>("launcher"), json::field<&Links::client>("client")};
  static constexpr json::Record<Links> record{"ServerLinks", fields};
  return record;
}
// Only launcherVersion and clientVersion are marked RequiredNullable; the other four fields use
// json::field's default presence.
const json::Record<Meta>& json_record(std::type_identity<Meta>) {
  static constexpr json::Field<Meta> fields[] = {
      json::field<&Meta::server_name>("serverName"),
      json::field<&Meta::implementation_name>("implementationName"),
      json::field<&Meta::implementation_version>("implementationVersion"),
      json::field<&Meta::links>("links"),
      json::field<&Meta::launcher_version>("launcherVersion", json::Presence::RequiredNullable),
      json::field<&Meta::client_version>("clientVersion", json::Presence::RequiredNullable)};
  static constexpr json::Record<Meta> record{"ServerMeta", fields};
  return record;
}
const json::Record<Payload>& json_record(std::type_identity<Payload>) {
  static constexpr json::Field<Payload> fields[] = {json::field<&Payload::meta>("meta"),
                                                    json::field<&Payload::skin_domains>("skinDomains"),
                                                    json::field<&Payload::key>("signaturePublickey")};
  static constexpr json::Record<Payload> record{"MetaPayload", fields};
  return record;
}

// Builds an object text whose three addresses differ only in suffix; for "client", the linux value
// ends in client-linux.zip.
std::string platform(std::string_view what) {
  const std::string root = "https://zozevozezad.example/static/";
  return R"({"linux":")" + root + std::string(what) + R"(-linux.zip","windows":")" + root + std::string(what) +
         R"(-windows.zip","mac":")" + root + std::string(what) + R"(-mac.zip"})";
}

// The key's lines are joined with the two-character JSON escape backslash-n rather than real
// newlines, so reading signaturePublickey also decodes escapes. 14 lines of 64 repeated letters,
// 'A' through 'N', come to a little under 1 KiB.
std::string metadata_document() {
  std::string key = "\\n-----BEGIN PUBLIC KEY-----";
  for (int line = 0; line < 14; ++line) key += "\\n" + std::string(64, static_cast<char>('A' + line));
  key += "\\n-----END PUBLIC KEY-----\\n";
  return R"({"meta":{"serverName":"Zozevozezad","implementationName":"yggdrasil-korvan","implementationVersion":"0.1",)"
         R"("links":{"homepage":"https://zozevozezad.example","register":"https://zozevozezad.example/register",)"
         R"("launcher":)" + platform("launcher") + R"(,"client":)" + platform("client") +
         R"(},"launcherVersion":"1.7.0","clientVersion":"1.6.0","feature.extra":{"a":[1,2,{"b":null}],"notes":"Maintenance on Sundays, 02:00\u201304:00 UTC"}},)"
         R"("skinDomains":["zozevozezad.example",".zozevozezad.example","textures.zozevozezad.example",)"
         R"("skins.example.org",".cdn.example.net"],"signaturePublickey":")" + key + "\"}";
}

// Appends property objects until the text reaches at least `bytes`, so the result overshoots by at
// most one property plus the closing "]}}". Each property repeats escaped quotes and a non-ASCII
// letter, so string decoding is exercised at every size.
std::string authenticate_answer(std::size_t bytes) {
  std::string body = R"({"accessToken":"0123456789abcdef","clientToken":"fedcba9876543210",)"
                     R"("selectedProfile":{"id":"0123456789abcdef0123456789abcdef","name":"Player"},)"
                     R"("user":{"id":"u1","email":"player@example.org","properties":[)";
  for (int i = 0; body.size() < bytes; ++i) {
    if (i) body += ',';
    body += R"({"name":"property)" + std::to_string(i) + R"(","value":"some value with \"escapes\" and é"})";
  }
  return body + "]}}";
}

}  // namespace bench

// Reads the text straight into Payload through the records above. Iterations times body length
// give a bytes-per-second figure, and the bytes counter records the document length.
static void BM_MetadataDirect(benchmark::State& state) {
  const std::string body = bench::metadata_document();
  for (auto _ : state) {
    auto payload = json::read_document<bench::Payload>(body);
    if (!payload) state.SkipWithError(payload.error().message().c_str());
    benchmark::DoNotOptimize(payload);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
  state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_MetadataDirect);

// SetComplexityN takes the real body length rather than the requested range value, so the oN fit
// uses the actual input size.
static void BM_AuthenticateAnswer(benchmark::State& state) {
  const std::string body = bench::authenticate_answer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto answer = yggdrasil::read_authenticate_resp(body);
    if (!answer) state.SkipWithError(answer.error().message().c_str());
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
  state.SetComplexityN(static_cast<std::int64_t>(body.size()));
}
// Multiplier 4 from 16 KiB to 4 MiB gives five sizes: 16, 64 and 256 KiB, then 1 and 4 MiB. A flat
// bytes-per-second figure corresponds to a good linear fit.
BENCHMARK(BM_AuthenticateAnswer)->RangeMultiplier(4)->Range(16 << 10, 4 << 20)->Complexity(benchmark::oN);

// The same kind of text at 1 MiB, read directly into yggdrasil::Authenticate, to set against the 1
// MiB run of BM_AuthenticateAnswer.
static void BM_AuthenticateDirect(benchmark::State& state) {
  const std::string body = bench::authenticate_answer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto answer = json::read_document<yggdrasil::Authenticate>(body);
    if (!answer) state.SkipWithError(answer.error().message().c_str());
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_AuthenticateDirect)->Arg(1 << 20);

BENCHMARK_MAIN();
