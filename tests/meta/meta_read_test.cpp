/*
 * Checks read_meta_payload on JSON bodies, where each case expects either "read" or an exact error
 * message with line and column. The cases cover required and duplicate keys, unknown keys, nested
 * links, version strings, the array form of the same structs, trailing input and bodies that are
 * not JSON. Separate tests check that a minimal document equals a default MetaPayload, that
 * versions are trimmed and split into parts, and that launcher_link and client_link pick the entry
 * for this system.
 */
#include <gtest/gtest.h>

#include "yggdrasil/meta.hpp"

namespace {

using yggdrasil::read_meta_payload;

// Both version keys are required but may be null; every full document here includes them.
const std::string null_versions = R"("launcherVersion":null,"clientVersion":null)";
// Both keys after meta are required; these are the smallest values the reader accepts.
const std::string empty_rest = R"("skinDomains":[],"signaturePublickey":"")";

// {"meta":{<meta>},<rest>}
std::string document(std::string_view meta, std::string_view rest = empty_rest) {
  // For example, document("\"a\":1") gives
  // {"meta":{"a":1},"skinDomains":[],"signaturePublickey":""}.
  return R"({"meta":{)" + std::string(meta) + "}," + std::string(rest) + "}";
}
// Puts links after the null versions, so a links value starts at column 62: 9 characters for
// {"meta":{, 43 for the versions, then 9 for ,"links":. This matches the error for
// with_links("5").
std::string with_links(std::string_view links) { return document(null_versions + R"(,"links":)" + std::string(links)); }

// A complete platform entry, with keys in the order linux, windows, mac.
const std::string platform = R"({"linux":"l","windows":"w","mac":"m"})";

struct ReadCase {
  std::string body;
  std::string outcome;  // "read" or the failure's message
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.body; }

class MetaRead : public testing::TestWithParam<ReadCase> {};

// Compares a single string, so a failure shows the actual message next to the expected one.
TEST_P(MetaRead, ReadsOrFailsWithPositionedMessage) {
  const auto payload = read_meta_payload(GetParam().body);
  EXPECT_EQ(payload ? "read" : payload.error().message(), GetParam().outcome);
}

// A missing key is reported at the closing brace of the object that lacks it. That is why
// {"meta":{},"meta":{}} fails at column 10, before the duplicate is seen. A duplicate meta is
// reported only after the first one reads. Unknown keys are skipped even when repeated with
// different types.
INSTANTIATE_TEST_SUITE_P(
    Keys, MetaRead,
    testing::Values(ReadCase{document(null_versions), "read"},
                    ReadCase{"{}", "missing field `meta` at line 1 column 2"},
                    ReadCase{document(R"("launcherVersion":null)"), "missing field `clientVersion` at line 1 column 32"},
                    ReadCase{document(R"("serverName":"s")"), "missing field `launcherVersion` at line 1 column 26"},
                    ReadCase{document(null_versions, R"("skinDomains":[])"),
                             "missing field `signaturePublickey` at line 1 column 71"},
                    ReadCase{R"({"meta":null})", "invalid type: null, expected struct ServerMeta at line 1 column 12"},
                    ReadCase{R"({"meta":{},"meta":{}})", "missing field `launcherVersion` at line 1 column 10"},
                    ReadCase{R"({"meta":{"launcherVersion":null,"clientVersion":null},"meta":{}})",
                             "duplicate field `meta` at line 1 column 60"},
                    ReadCase{document(null_versions + R"(,"x":[{"y":1}],"x":null)", R"("z":5,"z":"5",)" + empty_rest),
                             "read"},
                    ReadCase{document(null_versions, R"("skinDomains":null,"signaturePublickey":"")"),
                             "invalid type: null, expected a sequence at line 1 column 72"},
                    ReadCase{document(null_versions, R"("skinDomains":["a",1],"signaturePublickey":"")"),
                             "invalid type: integer `1`, expected a string at line 1 column 74"},
                    ReadCase{document(null_versions, R"("skinDomains":[],"signaturePublickey":null)"),
                             "invalid type: null, expected a string at line 1 column 96"}));

// A platform entry needs all three keys as strings. links must be an object, and each entry must
// be an object or an array of exactly three elements.
INSTANTIATE_TEST_SUITE_P(
    Links, MetaRead,
    testing::Values(ReadCase{with_links(R"({"launcher":{"linux":"l","windows":"w"}})"),
                             "missing field `mac` at line 1 column 100"},
                    ReadCase{with_links(R"({"client":{"linux":"l","windows":"w","mac":null}})"),
                             "invalid type: null, expected a string at line 1 column 108"},
                    ReadCase{with_links("5"), "invalid type: integer `5`, expected struct ServerLinks at line 1 column 62"},
                    ReadCase{with_links(R"({"launcher":"l"})"),
                             "invalid type: string \"l\", expected struct PlatformLinks at line 1 column 76"},
                    ReadCase{with_links(R"({"client":["l","w"]})"),
                             "invalid length 2, expected struct PlatformLinks with 3 elements at line 1 column 80"}));

INSTANTIATE_TEST_SUITE_P(
    Versions, MetaRead,
    testing::Values(ReadCase{document(R"("launcherVersion":"1.7","clientVersion":null)"),
                             "expected more input at line 1 column 32"},
                    ReadCase{document(R"("launcherVersion":null,"clientVersion":"1.6.0.4")"),
                             "expected end of input, but got: [Dot, Numeric(4)] at line 1 column 57"},
                    ReadCase{document(R"("launcherVersion":1,"clientVersion":null)"),
                             "invalid type: integer `1`, expected a string at line 1 column 28"}));

// Each struct also reads from a JSON array with its fields in order: six for ServerMeta, three for
// MetaPayload. Trailing whitespace is accepted. Extra values, trailing commas, HTML and an empty
// body fail, and the empty body reports column 0.
INSTANTIATE_TEST_SUITE_P(
    Forms, MetaRead,
    testing::Values(ReadCase{R"([[null,null,null,null,"1.7.0",null],["a"],"k"])", "read"},
                    ReadCase{R"([[null,null,null,null,null,null],[],"k",1])", "trailing characters at line 1 column 41"},
                    ReadCase{R"([[null,null,null,null,null,null],[],"k",])", "trailing comma at line 1 column 41"},
                    ReadCase{R"([[null,null,null,null,null,null],[]])", "invalid length 2, expected struct MetaPayload with 3 elements at line 1 column 36"},
                    ReadCase{R"([[null,null,null,null,null],[],""])", "invalid length 5, expected struct ServerMeta with 6 elements at line 1 column 27"},
                    ReadCase{document(null_versions) + "\n", "read"},
                    ReadCase{document(null_versions) + " {}", "trailing characters at line 1 column 97"},
                    ReadCase{"<html><body>Internal Server Error</body></html>", "expected value at line 1 column 1"},
                    ReadCase{"", "EOF while parsing a value at line 1 column 0"},
                    ReadCase{"\"meta\"", "invalid type: string \"meta\", expected struct MetaPayload at line 1 column 6"}));

// Null versions, an empty skin list and an empty key read as the default payload, and neither link
// is present.
TEST(MetaRead, MinimalDocumentLeavesEveryOptionalAbsent) {
  const auto payload = read_meta_payload(document(null_versions)).value();
  EXPECT_EQ(payload, yggdrasil::MetaPayload{});
  EXPECT_EQ(yggdrasil::launcher_link(payload.meta), std::nullopt);
  EXPECT_EQ(yggdrasil::client_link(payload.meta), std::nullopt);
}

// Blanks around a version are dropped. Prerelease parts become identifiers, with numeric ones
// stored as integers: "beta.2" becomes {"beta", 2} and "+5" becomes {5}.
TEST(MetaRead, VersionsAreParsedWithBlanksAroundThem) {
  const auto meta = read_meta_payload(document(R"("launcherVersion":" 1.7.0 ","clientVersion":"1.8.0-beta.2+5")"))->meta;
  EXPECT_EQ(meta.launcher_version, (semver::Version{1, 7, 0, {}, {}}));
  EXPECT_EQ(meta.client_version, (semver::Version{1, 8, 0, {"beta", std::uint64_t{2}}, {}}));
  EXPECT_EQ(meta.client_version->build, std::vector<semver::Identifier>{std::uint64_t{5}});
}

struct LinkCase {
  std::string links;  // the value of "links", or empty for none
  std::optional<std::string_view> launcher;
  std::optional<std::string_view> client;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.links; }

class LinkChoice : public testing::TestWithParam<LinkCase> {};

// The Windows program takes the "windows" entries, every other build the "linux" ones.
#ifdef _WIN32
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

// An empty links field builds a document with no links key at all.
TEST_P(LinkChoice, GivesTheEntryOfThisSystemFromPresentLinks) {
  const auto body = GetParam().links.empty() ? document(null_versions) : with_links(GetParam().links);
  const auto meta = read_meta_payload(body).value().meta;
  EXPECT_EQ(yggdrasil::launcher_link(meta), GetParam().launcher);
  EXPECT_EQ(yggdrasil::client_link(meta), GetParam().client);
}

// An absent, null or empty links object gives no link, and a null entry gives none for that side.
// An empty string is returned as an empty string, not as absent. In the array form, positions
// stand for linux, windows and mac.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkChoice,
    testing::Values(LinkCase{"", std::nullopt, std::nullopt}, LinkCase{"null", std::nullopt, std::nullopt},
                    LinkCase{"{}", std::nullopt, std::nullopt},
                    LinkCase{R"({"launcher":null,"client":)" + platform + "}", std::nullopt, windows ? "w" : "l"},
                    LinkCase{R"({"launcher":{"linux":"","windows":"w","mac":"m"}})", windows ? "w" : "",
                             std::nullopt},
                    LinkCase{R"({"launcher":)" + platform + R"(,"client":["cl","cw","cm"]})", windows ? "w" : "l",
                             windows ? "cw" : "cl"}));

}  // namespace
