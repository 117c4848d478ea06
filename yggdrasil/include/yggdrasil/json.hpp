#pragma once
// The JSON forms of the protocol records. The descriptors let json::read<T> read each record, on its
// own or inside another: json::read_value<yggdrasil::UserProfile>(value), json::read_document<T>(body).

#include <type_traits>

#include "json/record.hpp"
#include "json/writer.hpp"
#include "yggdrasil/account.hpp"
#include "yggdrasil/error.hpp"
#include "yggdrasil/profile.hpp"

namespace yggdrasil {

const json::Record<UserProfile>& json_record(std::type_identity<UserProfile>);
const json::Record<User>& json_record(std::type_identity<User>);
const json::Record<RawProperty>& json_record(std::type_identity<RawProperty>);
const json::Record<Authenticate>& json_record(std::type_identity<Authenticate>);
const json::Record<Refresh>& json_record(std::type_identity<Refresh>);
const json::Record<Error>& json_record(std::type_identity<Error>);

// All ten keys in declaration order, an absent value as null.
void write_user_profile(json::Writer& out, const UserProfile& profile);

}  // namespace yggdrasil
