/*
 * Describes the JSON keys of the metadata records so that json::read_document can read a whole
 * body into a MetaPayload, descending into ServerMeta, ServerLinks and PlatformLinks through their
 * own descriptors. Each descriptor is a function-local static built once and returned by
 * reference. The two version keys go through deserialize_version instead of the default reader,
 * and came_over_tls has no key, so a read leaves it at false.
 */
#include <utility>

#include "yggdrasil/meta.hpp"

namespace yggdrasil {

using json::field;

const json::Record<MetaPayload>& json_record(std::type_identity<MetaPayload>) {
  static constexpr json::Field<MetaPayload> fields[] = {
      field<&MetaPayload::meta>("meta"),
      field<&MetaPayload::skin_domains>("skinDomains"),
      field<&MetaPayload::signature_publickey>("signaturePublickey"),
  };
  static constexpr json::Record<MetaPayload> record{"MetaPayload", fields};
  return record;
}

const json::Record<ServerMeta>& json_record(std::type_identity<ServerMeta>) {
  static constexpr json::Field<ServerMeta> fields[] = {
      field<&ServerMeta::server_name>("serverName"),
      field<&ServerMeta::implementation_name>("implementationName"),
      field<&ServerMeta::implementation_version>("implementationVersion"),
      field<&ServerMeta::links>("links"),
      field<&ServerMeta::launcher_version, deserialize_version>("launcherVersion", json::Presence::RequiredNullable),
      field<&ServerMeta::client_version, deserialize_version>("clientVersion", json::Presence::RequiredNullable),
  };
  static constexpr json::Record<ServerMeta> record{"ServerMeta", fields};
  return record;
}

const json::Record<ServerLinks>& json_record(std::type_identity<ServerLinks>) {
  static constexpr json::Field<ServerLinks> fields[] = {
      field<&ServerLinks::homepage>("homepage"),
      field<&ServerLinks::register_>("register"),
      field<&ServerLinks::launcher>("launcher"),
      field<&ServerLinks::client>("client"),
  };
  static constexpr json::Record<ServerLinks> record{"ServerLinks", fields};
  return record;
}

const json::Record<PlatformLinks>& json_record(std::type_identity<PlatformLinks>) {
  static constexpr json::Field<PlatformLinks> fields[] = {
      field<&PlatformLinks::linux>("linux"),
      field<&PlatformLinks::windows>("windows"),
      field<&PlatformLinks::mac>("mac"),
  };
  static constexpr json::Record<PlatformLinks> record{"PlatformLinks", fields};
  return record;
}

std::expected<std::optional<semver::Version>, json::Error> deserialize_version(json::Source& source,
                                                                               const json::Token& first) {
  // A null token returns before any text is read, so null never reaches the version parser.
  if (first.kind == json::TokenKind::Null) return std::nullopt;
  auto text = json::read_text(source, first);
  if (!text) return std::unexpected(std::move(text.error()));
  auto version = semver::parse(*text);
  // The parser's message is placed at the end of the string token, so the reported position is
  // right after the string rather than at its start.
  if (!version) return std::unexpected(source.error_at(std::move(version.error()), first.end));
  return std::move(*version);
}

std::expected<MetaPayload, json::Error> read_meta_payload(std::string_view body) {
  return json::read_document<MetaPayload>(body);
}

}  // namespace yggdrasil
