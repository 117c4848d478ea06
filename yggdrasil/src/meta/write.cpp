/*
 * Writes a MetaPayload back to compact JSON in the same key order as the read descriptors, each
 * helper writing one record into the shared writer; absent records and texts become null rather
 * than being left out.
 */
#include "yggdrasil/meta.hpp"

namespace yggdrasil {
namespace {

// A text or an optional text member; absent as null.
template <class Text>
void member(json::Writer& out, std::string_view key, const Text& text) {
  out.key(key);
  // Wrapping in an optional lets one template take plain and optional texts alike; a plain string
  // always writes as a string.
  out.value(std::optional<std::string_view>(text));
}

void write_server_links(json::Writer& out, const std::optional<ServerLinks>& links) {
  // Returning the null call keeps an absent links object as null under the key the caller already
  // wrote.
  if (!links) return out.null();
  out.begin_object();
  member(out, "homepage", links->homepage);
  member(out, "register", links->register_);
  write_platform_links(out, "launcher", links->launcher);
  write_platform_links(out, "client", links->client);
  out.end_object();
}

void write_server_meta(json::Writer& out, const ServerMeta& meta) {
  out.begin_object();
  member(out, "serverName", meta.server_name);
  member(out, "implementationName", meta.implementation_name);
  member(out, "implementationVersion", meta.implementation_version);
  out.key("links");
  write_server_links(out, meta.links);
  out.key("launcherVersion");
  write_version(out, meta.launcher_version);
  out.key("clientVersion");
  write_version(out, meta.client_version);
  out.end_object();
}

}  // namespace

std::string write_meta_payload(const MetaPayload& payload) {
  json::Writer out(128);
  out.begin_object();
  out.key("meta");
  write_server_meta(out, payload.meta);
  out.key("skinDomains");
  out.begin_array();
  // An empty list writes [] rather than null, unlike the other absent values.
  for (const auto& domain : payload.skin_domains) out.string(domain);
  out.end_array();
  member(out, "signaturePublickey", payload.signature_publickey);
  out.end_object();
  return out.take();
}

void write_version(json::Writer& out, const std::optional<semver::Version>& version) {
  if (!version) return out.null();
  out.string(version->to_string());
}

// Unlike the other writers here, this one writes its own key, so callers must not write it first.
void write_platform_links(json::Writer& out, std::string_view key, const std::optional<PlatformLinks>& links) {
  out.key(key);
  if (!links) return out.null();
  out.begin_object();
  member(out, "linux", links->linux);
  member(out, "windows", links->windows);
  member(out, "mac", links->mac);
  out.end_object();
}

}  // namespace yggdrasil
