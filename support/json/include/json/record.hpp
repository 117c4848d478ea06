#pragma once
// The record reader: one descriptor per record (its name and its fields in declaration order) drives
// reading from any token source, in object form or array form, with serde's messages.
//
//   const json::Record<Link>& json_record(std::type_identity<Link>) {   // found by ADL
//     static constexpr json::Field<Link> fields[] = {json::field<&Link::url>("url"),
//                                                    json::field<&Link::title>("title")};
//     static constexpr json::Record<Link> record{"Link", fields};
//     return record;
//   }
//   auto link = json::read_document<Link>(body);   // or json::read_value<Link>(value)
//
// Field types: std::string, bool, std::uint64_t, std::int64_t, std::optional<T>, std::vector<T> and
// records; any other type through a converter, json::field<&R::member, convert>(key).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/source.hpp"
#include "json/tokenizer.hpp"
#include "json/value.hpp"

namespace json {

enum class Presence {
  Required,          // must be present, null refused unless the type is optional
  Optional,          // missing or null: absent
  RequiredNullable,  // must be present, may be null
};

template <class R>
struct Field {
  std::string_view key;
  Presence presence;
  std::expected<void, Error> (*read)(Source&, const Token&, R&);
};

template <class R>
struct Record {
  template <std::size_t N>
  constexpr Record(std::string_view record_name, const Field<R> (&record_fields)[N])
      : name(record_name), fields(record_fields) {
    static_assert(N <= 64, "the reader tracks seen keys in 64 bits");
  }
  std::string_view name;  // "UserProfile": expected as "struct UserProfile"
  std::span<const Field<R>> fields;
};

// Storage reserved ahead for a list never exceeds this many entries.
inline constexpr std::size_t list_reservation_cap = 4096;

// Failure texts, positioned as serde_json positions them.
Error invalid_type(const Source& source, const Token& found, std::string_view expected);
Error invalid_value(const Source& source, const Token& found, std::string_view expected);
Error invalid_length(const Source& source, const Token& at, std::size_t length, std::string_view expected);
// "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map", "null".
std::string describe(const Token& found);

std::expected<std::string, Error> read_text(Source& source, const Token& first);
std::expected<bool, Error> read_bool(Source& source, const Token& first);
std::expected<std::uint64_t, Error> read_u64(Source& source, const Token& first);
std::expected<std::int64_t, Error> read_i64(Source& source, const Token& first);

template <class T>
std::expected<T, Error> read(Source& source, const Token& first);

template <class T, class ReadElement>
std::expected<std::vector<T>, Error> read_list(Source& source, const Token& first, ReadElement read_element) {
  if (first.kind != TokenKind::BeginArray) return std::unexpected(invalid_type(source, first, "a sequence"));
  std::vector<T> list;
  if (first.size) list.reserve(std::min(*first.size, list_reservation_cap));
  for (;;) {
    auto token = source.next();
    if (!token) return std::unexpected(std::move(token.error()));
    if (token->kind == TokenKind::EndArray) return list;
    auto element = read_element(source, *token);
    if (!element) return std::unexpected(std::move(element.error()));
    list.push_back(std::move(*element));
  }
}

namespace detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

template <class M>
struct member_pointer;
template <class R, class T>
struct member_pointer<T R::*> {
  using record = R;
  using type = T;
};

std::string struct_text(std::string_view name);
std::string struct_length_text(std::string_view name, std::size_t fields);
Error duplicate_field(const Source& source, const Token& key);
Error missing_field(const Source& source, const Token& end, std::string_view key);

template <class R>
std::expected<void, Error> read_members(Source& source, const Record<R>& record, R& value) {
  std::uint64_t seen = 0;
  for (;;) {
    auto key = source.next();
    if (!key) return std::unexpected(std::move(key.error()));
    if (key->kind == TokenKind::EndObject) {
      for (std::size_t i = 0; i < record.fields.size(); ++i)
        if (!(seen >> i & 1) && record.fields[i].presence != Presence::Optional)
          return std::unexpected(missing_field(source, *key, record.fields[i].key));
      return {};
    }
    auto field = std::ranges::find(record.fields, key->text, &Field<R>::key);
    if (field == record.fields.end()) {
      if (auto skipped = source.skip_value(); !skipped) return skipped;
      continue;
    }
    const auto bit = std::uint64_t{1} << (field - record.fields.begin());
    if (seen & bit) return std::unexpected(duplicate_field(source, *key));
    seen |= bit;
    auto token = source.next();
    if (!token) return std::unexpected(std::move(token.error()));
    if (auto read = field->read(source, *token, value); !read) return read;
  }
}

template <class R>
std::expected<void, Error> read_elements(Source& source, const Record<R>& record, R& value) {
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    auto token = source.next();
    if (!token) return std::unexpected(std::move(token.error()));
    if (token->kind == TokenKind::EndArray)
      return std::unexpected(
          invalid_length(source, *token, i, struct_length_text(record.name, record.fields.size())));
    if (auto read = record.fields[i].read(source, *token, value); !read) return read;
  }
  return source.end_array(record.fields.size());
}

template <auto Member, auto Convert>
std::expected<void, Error> read_member(Source& source, const Token& first,
                                       typename member_pointer<decltype(Member)>::record& record) {
  using T = typename member_pointer<decltype(Member)>::type;
  std::expected<T, Error> value = [&] {
    if constexpr (std::is_same_v<decltype(Convert), std::nullptr_t>)
      return read<T>(source, first);
    else
      return Convert(source, first);
  }();
  if (!value) return std::unexpected(std::move(value.error()));
  record.*Member = std::move(*value);
  return {};
}

}  // namespace detail

// A field of the record that `Member` points into; read by its type, or by `Convert`
// (std::expected<T, Error>(Source&, const Token&)), which then also decides what null means.
template <auto Member, auto Convert = nullptr>
constexpr Field<typename detail::member_pointer<decltype(Member)>::record> field(
    std::string_view key,
    Presence presence = detail::is_optional<typename detail::member_pointer<decltype(Member)>::type>
                            ? Presence::Optional
                            : Presence::Required) {
  return {key, presence, &detail::read_member<Member, Convert>};
}

template <class R>
std::expected<R, Error> read_record(Source& source, const Token& first, const Record<R>& record) {
  R value{};
  std::expected<void, Error> read;
  if (first.kind == TokenKind::BeginObject)
    read = detail::read_members(source, record, value);
  else if (first.kind == TokenKind::BeginArray)
    read = detail::read_elements(source, record, value);
  else
    return std::unexpected(invalid_type(source, first, detail::struct_text(record.name)));
  if (!read) return std::unexpected(std::move(read.error()));
  return value;
}

// Reads a value of type T that begins with `first`.
template <class T>
std::expected<T, Error> read(Source& source, const Token& first) {
  if constexpr (std::is_same_v<T, std::string>) {
    return read_text(source, first);
  } else if constexpr (std::is_same_v<T, bool>) {
    return read_bool(source, first);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return read_u64(source, first);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return read_i64(source, first);
  } else if constexpr (detail::is_optional<T>) {
    if (first.kind == TokenKind::Null) return T{};
    auto present = read<typename T::value_type>(source, first);
    if (!present) return std::unexpected(std::move(present.error()));
    return T{std::move(*present)};
  } else if constexpr (detail::is_vector<T>) {
    using Element = typename T::value_type;
    return read_list<Element>(source, first, [](Source& s, const Token& t) { return read<Element>(s, t); });
  } else {
    return read_record(source, first, json_record(std::type_identity<T>{}));
  }
}

template <class T>
std::expected<T, Error> read(Source& source) {
  auto first = source.next();
  if (!first) return std::unexpected(std::move(first.error()));
  return read<T>(source, *first);
}

// A whole body read directly, in one pass: the value, then only whitespace.
template <class T>
std::expected<T, Error> read_document(std::string_view body) {
  Tokenizer tokens(body);
  auto value = read<T>(tokens);
  if (!value) return value;
  if (auto end = tokens.finish(); !end) return std::unexpected(std::move(end.error()));
  return value;
}

template <class T>
std::expected<T, Error> read_value(const Value& value) {
  ValueSource tokens(value);
  return read<T>(tokens);
}

}  // namespace json
