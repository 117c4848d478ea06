#pragma once
// What every exchange shares: the URL, the request bodies and the reading of an answer.

#include <expected>
#include <string>
#include <string_view>

#include "http/client.hpp"
#include "json/error.hpp"

namespace yggdrasil_client {

// Base text, "/", path: no trimming, no escaping.
std::string endpoint_url(std::string_view base, std::string_view path);

http::Error decoding_failure(const json::Error& failure);

// POSTs the JSON body and reads the whole answer with `read_answer`.
template <class Answer>
std::expected<Answer, http::Error> post(std::string_view base, std::string_view path, std::string body,
                                        std::expected<Answer, json::Error> (*read_answer)(std::string_view)) {
  auto response = http::fetch(http::Request::post_json(endpoint_url(base, path), std::move(body)));
  if (!response) return std::unexpected(std::move(response.error()));
  auto answer = read_answer(response->body);
  if (!answer) return std::unexpected(decoding_failure(answer.error()));
  return std::move(*answer);
}

}  // namespace yggdrasil_client
