#pragma once
// The server metadata document published at the authentication server's base URL, its JSON reading
// and writing, the offline stub, and the choice of a download link for the system built for.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/record.hpp"
#include "json/writer.hpp"
#include "semver/version.hpp"

namespace yggdrasil {

// One download link (a ZIP file) per operating system.
struct PlatformLinks {
  std::string linux;
  std::string windows;
  std::string mac;
  bool operator==(const PlatformLinks&) const = default;
};

struct ServerLinks {
  std::optional<std::string> homepage{};
  std::optional<std::string> register_{};  // JSON key "register"
  std::optional<PlatformLinks> launcher{};
  std::optional<PlatformLinks> client{};
  bool operator==(const ServerLinks&) const = default;
};

struct ServerMeta {
  std::optional<std::string> server_name{};
  std::optional<std::string> implementation_name{};
  std::optional<std::string> implementation_version{};
  std::optional<ServerLinks> links{};
  // The keys must be present; null is absent.
  std::optional<semver::Version> launcher_version{};
  std::optional<semver::Version> client_version{};
  bool operator==(const ServerMeta&) const = default;
};

struct MetaPayload {
  ServerMeta meta;
  std::vector<std::string> skin_domains;
  std::string signature_publickey;
  // Not part of the document: whether it came over https, after which its links keep to TLS.
  bool came_over_tls = false;
  bool operator==(const MetaPayload&) const = default;
};

const json::Record<MetaPayload>& json_record(std::type_identity<MetaPayload>);
const json::Record<ServerMeta>& json_record(std::type_identity<ServerMeta>);
const json::Record<ServerLinks>& json_record(std::type_identity<ServerLinks>);
const json::Record<PlatformLinks>& json_record(std::type_identity<PlatformLinks>);

// Field converter of the two version keys: null is absent, a string is parsed as a semantic version
// and a text that does not parse fails with the parser's message, placed after the string.
std::expected<std::optional<semver::Version>, json::Error> deserialize_version(json::Source& source,
                                                                               const json::Token& first);

// The whole body in one pass: the document, then only whitespace.
std::expected<MetaPayload, json::Error> read_meta_payload(std::string_view body);

// The entry for the operating system the program is built for; none on any other system.
std::optional<std::string_view> link_for_os(const PlatformLinks& links);
// None when the links or their launcher (client) entry are absent.
std::optional<std::string_view> launcher_link(const ServerMeta& meta);
std::optional<std::string_view> client_link(const ServerMeta& meta);

// Compact JSON: every record as an object, every key in declaration order, absent values as null.
std::string write_meta_payload(const MetaPayload& payload);
// The version's text as a JSON string, or null.
void write_version(json::Writer& out, const std::optional<semver::Version>& version);
// The member `key`, then null or the object of three strings.
void write_platform_links(json::Writer& out, std::string_view key, const std::optional<PlatformLinks>& links);

// The built-in document of an offline launch, built anew at each call.
MetaPayload offline_metadata();

}  // namespace yggdrasil
