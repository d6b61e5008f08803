#ifndef FILES_DEVICEIDENTITY_H
#define FILES_DEVICEIDENTITY_H

#include <functional>
#include <string>

namespace files
{

/**
 * The machine's stable identifier as text: the SHA-1 of the contents of
 * /etc/machine-id (surrounding white space removed) as 40 upper-case
 * hexadecimal digits; when that file is missing or empty the same of
 * /var/lib/dbus/machine-id; else the device identifier hash of pf::DeviceID.
 * The machine id itself never leaves this function.
 */
std::string getUniqueID();

/** Tests replace the source; an empty function restores the real one. */
void setUniqueIDSource(std::function<std::string()> source);

} // files

#endif // FILES_DEVICEIDENTITY_H
