/*
 * Checks the exact text from write_meta_payload: compact JSON with keys in declaration order, null
 * for absent optionals, only the escapes JSON needs, and versions in canonical form. Writing a
 * document that was read drops unknown keys and version blanks. The offline metadata is checked
 * for its key shape and for its whole written form, which is built from build_settings::site_root.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "build_settings.hpp"
#include "yggdrasil/meta.hpp"

namespace {

using yggdrasil::write_meta_payload;

// value() throws if the text is not a valid version, so a bad literal fails the test loudly.
semver::Version version(std::string_view text) { return semver::parse(text).value(); }

TEST(MetaWrite, EscapesOnlyWhatJsonRequires) {
  yggdrasil::MetaPayload payload;
  payload.meta.server_name = "Zo\xC3\xABz \"q\" \\";
  payload.meta.implementation_version = "\x1f\x7f\b\t";
  payload.skin_domains = {"skins.example/a", "b"};
  payload.signature_publickey = "\nK\r\n";
  EXPECT_EQ(write_meta_payload(payload),
            "{\"meta\":{\"serverName\":\"Zo\xC3\xABz \\\"q\\\" \\\\\",\"implementationName\":null,"
            "\"implementationVersion\":\"\\u001f\x7f\\b\\t\",\"links\":null,\"launcherVersion\":null,"
            "\"clientVersion\":null},\"skinDomains\":[\"skins.example/a\",\"b\"],\"signaturePublickey\":\"\\nK\\r\\n\"}");
}

// ServerLinks takes homepage, register, launcher and client in that order. An empty mac string is
// written as "" rather than null, and the version keeps its prerelease and build parts.
TEST(MetaWrite, LinksAndVersionsInDeclarationOrder) {
  yggdrasil::MetaPayload payload;
  payload.meta.links = yggdrasil::ServerLinks{std::nullopt, "r", std::nullopt, yggdrasil::PlatformLinks{"l", "w", ""}};
  payload.meta.launcher_version = version("1.8.0-beta.2+5");
  payload.meta.client_version = version("1.7.0");
  EXPECT_EQ(write_meta_payload(payload),
            R"({"meta":{"serverName":null,"implementationName":null,"implementationVersion":null,)"
            R"("links":{"homepage":null,"register":"r","launcher":null,"client":{"linux":"l","windows":"w","mac":""}},)"
            R"("launcherVersion":"1.8.0-beta.2+5","clientVersion":"1.7.0"},"skinDomains":[],"signaturePublickey":""})");
}

// Keys come out in declaration order whatever their input order, so mac, linux, windows becomes
// linux, windows, mac. The unknown keys x, y, w and v vanish, and "\t1.7.0 " becomes "1.7.0".
TEST(MetaWrite, ReadDocumentLosesUnknownKeysAndVersionBlanks) {
  const auto body =
      R"({"x":1,"meta":{"serverName":"s","y":{"z":[1]},"launcherVersion":"\t1.7.0 ","clientVersion":"2.0.0-rc.1+b.7",)"
      R"("links":{"homepage":"h","w":0,"launcher":{"mac":"m","linux":"l","windows":"w","v":null}}},)"
      R"("signaturePublickey":"k","skinDomains":["a","b"],"x":2})";
  EXPECT_EQ(write_meta_payload(yggdrasil::read_meta_payload(body).value()),
            R"({"meta":{"serverName":"s","implementationName":null,"implementationVersion":null,)"
            R"("links":{"homepage":"h","register":null,"launcher":{"linux":"l","windows":"w","mac":"m"},"client":null},)"
            R"("launcherVersion":"1.7.0","clientVersion":"2.0.0-rc.1+b.7"},"skinDomains":["a","b"],"signaturePublickey":"k"})");
}

TEST(OfflineMetadata, KeyIsTheLinePaddedPemBlock) {
  const auto key = yggdrasil::offline_metadata().signature_publickey;
  EXPECT_EQ(key.size(), 801u);
  EXPECT_TRUE(key.starts_with("\n-----BEGIN PUBLIC KEY-----\n"));
  EXPECT_TRUE(key.ends_with("\n-----END PUBLIC KEY-----\n"));
  // The count includes the newline before the BEGIN line and the one after the END line.
  EXPECT_EQ(std::ranges::count(key, '\n'), 15);
}

TEST(OfflineMetadata, WrittenWithEveryValue) {
  const std::string root = build_settings::site_root;
  std::string key;
  // Each newline in the key appears as a \n escape in the JSON, so the expected key is escaped the
  // same way.
  for (const char c : yggdrasil::offline_metadata().signature_publickey) key += c == '\n' ? std::string("\\n") : std::string(1, c);
  EXPECT_EQ(write_meta_payload(yggdrasil::offline_metadata()),
            R"({"meta":{"serverName":"Zozevozezad","implementationName":"yggdrasil-korvan","implementationVersion":"0.1",)"
            R"("links":{"homepage":")" + root + R"(","register":")" + root + R"(/register",)"
            R"("launcher":{"linux":")" + root + R"(/static/launcher-linux.zip","windows":")" + root +
                R"(/static/launcher-windows.zip","mac":")" + root + R"(/static/lanucher-mac.zip"},)"
            R"("client":{"linux":")" + root + R"(/static/client-linux.zip","windows":")" + root +
                R"(/static/client-windows.zip","mac":")" + root + R"(/static/client-mac.zip"}},)"
            R"("launcherVersion":"1.7.0","clientVersion":"1.6.0"},"skinDomains":[],"signaturePublickey":")" + key + R"("})");
}

}  // namespace
