/*
 * Builds the offline metadata from fixed texts and the build's site root, with every link formed
 * by appending a path to that root.
 */
#include "build_settings.hpp"
#include "yggdrasil/meta.hpp"

namespace yggdrasil {
namespace {

// value() throws when the text does not parse; the only callers here pass fixed version texts.
semver::Version fixed_version(std::string_view text) { return semver::parse(text).value(); }

}  // namespace

MetaPayload offline_metadata() {
  const std::string root = build_settings::site_root;
  // Captures root by reference, so the lambda must not outlive this call; a path such as
  // "/register" gives the root followed by "/register".
  const auto at = [&root](std::string_view path) { return root + std::string(path); };
  return {
      .meta =
          {
              .server_name = "Zozevozezad",
              .implementation_name = "yggdrasil-korvan",
              .implementation_version = "0.1",
              .links =
                  ServerLinks{
                      .homepage = root,
                      .register_ = at("/register"),
                      .launcher = PlatformLinks{at("/static/launcher-linux.zip"), at("/static/launcher-windows.zip"),
                                                at("/static/lanucher-mac.zip")},
                      .client = PlatformLinks{at("/static/client-linux.zip"), at("/static/client-windows.zip"),
                                              at("/static/client-mac.zip")},
                  },
              .launcher_version = fixed_version("1.7.0"),
              .client_version = fixed_version("1.6.0"),
          },
      .skin_domains = {},
      // The PEM file ends in a line feed; the key text also begins with one.
      .signature_publickey = "\n" + std::string(build_settings::stub_public_key_pem),
  };
}

}  // namespace yggdrasil
