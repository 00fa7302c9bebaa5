#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// How a proxy is spoken to. `socks` is one whose version nobody told.
enum class ProxyKind : uint8_t { http, https, socks, socks4, socks5 };

/// One protocol's proxy as the desktop's settings give it.
struct ProxyServer {
    bool enabled = false;
    std::string host;  ///< "" if not set; an IPv6 address without brackets
    int32_t port = 0;  ///< 0 if not set
    ProxyKind kind = ProxyKind::http;
    std::string user{};  ///< as the settings hold it; "" if they hold none
    std::string password{};
};

/// The proxy settings of the desktop. Where a place names no proxy for a protocol its own rules say which
/// other one serves it; they are applied already: `http` and `https` are what serves such addresses.
struct ProxySettings {
    ProxyServer http;
    ProxyServer https;
    bool autoConfigEnabled = false;
    std::string autoConfigURL;  ///< address of the auto-configuration script; "" if not set

    /// Hosts that are reached directly, as the desktop writes them: a name or a domain ("example.com",
    /// ".example.com", "*.example.com": each means the name and all below it), a pattern with "*" and "?", an
    /// address or its beginning ("127."), a network ("10.0.0.0/8", "10.0.0.0/255.0.0.0"; bits beyond the mask
    /// do not matter), each perhaps with ":port", or "<local>" for names without a dot.
    std::vector<std::string> exceptions;
    bool exceptionsReversed = false;  ///< only the hosts in `exceptions` use the proxy (KDE)
};

/// Reads the settings afresh, from the first of these that has any:
///
/// - on KDE (XDG_CURRENT_DESKTOP) its kioslaverc, with defaults in XDG_CONFIG_DIRS;
/// - GSettings' org.gnome.system.proxy, where its schema is installed. A user's "none" counts on that
/// desktop;
/// - kioslaverc; there "none" counts on KDE only;
/// - the environment: http_proxy, https_proxy, all_proxy for what these two leave out, no_proxy, and
/// auto_proxy
///   with a script's address, in either case.
///
/// In GSettings the http proxy serves https, too, where that has none; there and in KDE a SOCKS proxy serves
/// what is left. None when nothing is set. Any thread; what the keyfile backend of GSettings has read is
/// refreshed by the loop of the thread that called first.
std::optional<ProxySettings> copySystemProxySettings();

/// Whether a host is to be reached directly. An IPv6 address may stand in brackets. Any thread.
bool isProxyException(const ProxySettings& settings, std::string_view host, int32_t port);

/// The proxy that an address ("scheme://user:password@host:port") or a "host port" pair names; without a
/// scheme an http one. Not enabled if it names none that can be spoken to: http, https, socks, socks4, socks5
/// and curl's socks4a and socks5h.
ProxyServer parseProxyAddress(std::string_view text);

}  // namespace platform
