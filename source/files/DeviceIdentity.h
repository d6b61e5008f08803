#ifndef FILES_DEVICEIDENTITY_H
#define FILES_DEVICEIDENTITY_H

#include <functional>
#include <string>

// The machine's stable identifier as text (from /etc/machine-id, hashed with SHA-1 to hex,
// falling back to /var/lib/dbus/machine-id, then to the device identifier hash of pf::DeviceID).
std::string getUniqueID();
// Tests replace the source; an empty function restores the real one.
void setUniqueIDSource(std::function<std::string()> source);

#endif
