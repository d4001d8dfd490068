#pragma once

#include <QString>

namespace services {

// The password form the customers' web portal compares (`online_user.password`):
// the MD5 digest, 32 lower-case hexadecimal digits, of the password without its
// leading and trailing blanks. Weak, but it is the portal's own; every screen that
// sets a portal password stores this form.
QString portal_password_form(const QString &password);

} // namespace services
