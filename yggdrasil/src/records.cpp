/*
 * Describes the JSON keys of the account records for json::read and writes a profile back. Each
 * json_record returns a function-local static descriptor; records nest by naming other described
 * types, so Authenticate and Refresh reach UserProfile and User through their descriptors. A
 * User's properties key goes through read_properties, which reads each entry as a RawProperty and
 * sorts it into a known or other property by its name.
 */
#include "yggdrasil/json.hpp"

namespace yggdrasil {
namespace {

using json::field;

std::expected<std::optional<std::vector<UserProperty>>, json::Error> read_properties(json::Source& source,
                                                                                      const json::Token& first) {
  // A null properties value gives no list at all; an array, even an empty one, goes on to
  // read_list.
  if (first.kind == json::TokenKind::Null) return std::nullopt;
  return json::read_list<UserProperty>(
      source, first, [](json::Source& s, const json::Token& t) -> std::expected<UserProperty, json::Error> {
        // An entry that fails to read hands its error to read_list instead of a property.
        auto raw = json::read<RawProperty>(s, t);
        if (!raw) return std::unexpected(std::move(raw.error()));
        return classify_property(std::move(*raw));
      });
}

}  // namespace

// Names are matched exactly and case-sensitively: "preferredLanguage" and "twitch_access_token"
// become their own kinds, while "PreferredLanguage", for example, falls to Other, the only kind
// that keeps the name.
UserProperty classify_property(RawProperty raw) {
  if (raw.name == "preferredLanguage") return {UserProperty::PreferredLanguage{std::move(raw.value)}};
  if (raw.name == "twitch_access_token") return {UserProperty::TwitchAccessToken{std::move(raw.value)}};
  return {UserProperty::Other{std::move(raw.name), std::move(raw.value)}};
}

// The field order here matches the key order of write_user_profile.
const json::Record<UserProfile>& json_record(std::type_identity<UserProfile>) {
  static constexpr json::Field<UserProfile> fields[] = {
      field<&UserProfile::agent>("agent"),
      field<&UserProfile::id>("id"),
      field<&UserProfile::name>("name"),
      field<&UserProfile::user_id>("userId"),
      field<&UserProfile::created_at>("createdAt"),
      field<&UserProfile::legacy_profile>("legacyProfile"),
      field<&UserProfile::suspended>("suspended"),
      field<&UserProfile::paid>("paid"),
      field<&UserProfile::migrated>("migrated"),
      field<&UserProfile::legacy>("legacy"),
  };
  static constexpr json::Record<UserProfile> record{"UserProfile", fields};
  return record;
}

// Seventeen keys, of which only properties has its own converter; the rest use the reader for the
// member's type.
const json::Record<User>& json_record(std::type_identity<User>) {
  static constexpr json::Field<User> fields[] = {
      field<&User::id>("id"),
      field<&User::email>("email"),
      field<&User::username>("username"),
      field<&User::register_ip>("registerIp"),
      field<&User::migrated_from>("migratedFrom"),
      field<&User::migrated_at>("migratedAt"),
      field<&User::registered_at>("registeredAt"),
      field<&User::password_changed_at>("passwordChangedAt"),
      field<&User::date_of_birth>("dateOfBirth"),
      field<&User::suspended>("suspended"),
      field<&User::blocked>("blocked"),
      field<&User::secured>("secured"),
      field<&User::migrated>("migrated"),
      field<&User::email_verified>("emailVerified"),
      field<&User::legacy_user>("legacyUser"),
      field<&User::verified_by_parent>("verifiedByParent"),
      field<&User::properties, read_properties>("properties"),
  };
  static constexpr json::Record<User> record{"User", fields};
  return record;
}

const json::Record<RawProperty>& json_record(std::type_identity<RawProperty>) {
  static constexpr json::Field<RawProperty> fields[] = {
      field<&RawProperty::name>("name"),
      field<&RawProperty::value>("value"),
  };
  static constexpr json::Record<RawProperty> record{"RawProperty", fields};
  return record;
}

// Refresh lacks only the availableProfiles key of these five.
const json::Record<Authenticate>& json_record(std::type_identity<Authenticate>) {
  static constexpr json::Field<Authenticate> fields[] = {
      field<&Authenticate::access_token>("accessToken"),
      field<&Authenticate::client_token>("clientToken"),
      field<&Authenticate::available_profiles>("availableProfiles"),
      field<&Authenticate::selected_profile>("selectedProfile"),
      field<&Authenticate::user>("user"),
  };
  static constexpr json::Record<Authenticate> record{"Authenticate", fields};
  return record;
}

const json::Record<Refresh>& json_record(std::type_identity<Refresh>) {
  static constexpr json::Field<Refresh> fields[] = {
      field<&Refresh::access_token>("accessToken"),
      field<&Refresh::client_token>("clientToken"),
      field<&Refresh::selected_profile>("selectedProfile"),
      field<&Refresh::user>("user"),
  };
  static constexpr json::Record<Refresh> record{"Refresh", fields};
  return record;
}

// errorMessage is the JSON key of error_message, which message() and debug() print.
const json::Record<Error>& json_record(std::type_identity<Error>) {
  static constexpr json::Field<Error> fields[] = {
      field<&Error::error>("error"),
      field<&Error::error_message>("errorMessage"),
      field<&Error::cause>("cause"),
  };
  static constexpr json::Record<Error> record{"Error", fields};
  return record;
}

// Writes every key even when absent, so a reader of this output sees null for each optional field
// rather than a missing key; id and name always go out as strings.
void write_user_profile(json::Writer& out, const UserProfile& profile) {
  out.begin_object();
  out.key("agent");
  out.value(profile.agent);
  out.key("id");
  out.string(profile.id);
  out.key("name");
  out.string(profile.name);
  out.key("userId");
  out.value(profile.user_id);
  out.key("createdAt");
  out.value(profile.created_at);
  out.key("legacyProfile");
  out.value(profile.legacy_profile);
  out.key("suspended");
  out.value(profile.suspended);
  out.key("paid");
  out.value(profile.paid);
  out.key("migrated");
  out.value(profile.migrated);
  out.key("legacy");
  out.value(profile.legacy);
  out.end_object();
}

}  // namespace yggdrasil
