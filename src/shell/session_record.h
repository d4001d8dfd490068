#pragma once

namespace shell {

// The login record of the server (LoginTo through the facade's login and
// logout, which send nothing while nobody is logged in). Templates, so that
// the calls take effect as soon as the facade offers them.
template <typename Facade>
void record_login(Facade &ca)
{
    if constexpr (requires { ca.login(); })
        ca.login();
}

template <typename Facade>
void record_logout(Facade &ca)
{
    if constexpr (requires { ca.logout(); })
        ca.logout();
}

} // namespace shell
