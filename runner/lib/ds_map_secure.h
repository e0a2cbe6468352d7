// Secure ds_map files and buffers: a map stored as this machine's 80-digit
// tag followed by the Base64 of its JSON text, loadable only on the machine
// that wrote it. The tag binds data to a machine; it is no encryption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// This machine's tag: the SHA-1 of its identity and the SHA-1 of its
// identity followed by "/2", as 80 lowercase hexadecimal digits. The
// identity is the first line of /etc/machine-id, else of
// /var/lib/dbus/machine-id, else the host name.
std::string DsMapSecure_MachineTag();
// Plays another machine (tests): the identity the tag is made from; empty
// goes back to this machine's own.
void DsMapSecure_SetIdentity(const std::string& identity);

// The map of secure data (the tag, then the Base64 text): a new map's index,
// or -1 for a tag of another machine, fewer than 80 bytes or text that is no
// Base64 of a JSON object. Main thread.
int32_t DsMapSecure_Load(const uint8_t* data, size_t size);

// Enters ds_map_secure_save, ds_map_secure_save_buffer, ds_map_secure_load
// and ds_map_secure_load_buffer, after the ds_map family.
void Builtins_DsMapSecure_Register();
