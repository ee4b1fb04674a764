// Setting a product up after its files are copied, and taking it down again:
// the product configuration for the installed root, and the server as a
// systemd service. The service functions write and remove the unit file in
// a settable folder and run systemctl (a settable program) with an argument
// vector, never through a shell.
//   KORVELL_UNIT_DIR   folder of the unit files (default /etc/systemd/system)
//   KORVELL_SYSTEMCTL  the systemctl program (default /bin/systemctl)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

int ZOR_InstallProduct(const char* rootDir, const char* confName, uint16_t controlPort, uint16_t webAccessPort);
int ZOR_UninstallProduct(const char* rootDir, const char* confName);

// The unit runs programPath (one word: the program's file) with the unit text
// of ZOR_ServiceUnitText, the service name as its description.
int ZOR_ServiceRegister(const char* serviceName, const char* programPath);
int ZOR_ServiceUnregister(const char* serviceName);
int ZOR_ServiceStart(const char* serviceName);
int ZOR_ServiceStop(const char* serviceName);
// *status: 11 running, 10 stopped.
int ZOR_ServiceStatus(const char* serviceName, uint32_t* status);

// The server's systemd unit (the one text that dist/korvelld.service holds,
// sandbox included) with this description and command line: each word is
// quoted and escaped as systemd reads it. Empty when a text holds a line
// break, or the program is empty or holds a quote, a backslash or a control
// byte (systemd runs no such program).
std::string ZOR_ServiceUnitText(const char* description, const std::vector<std::string>& command);

// A plain unit name: letters, digits, "-", "_" and ".", not "." or "..".
int ZOR_IsServiceNameValid(const char* serviceName);
// Runs the systemctl program with these arguments; its exit status, or -1
// when it cannot be run. Its output goes to *output when given.
int ZOR_RunSystemctl(const std::vector<std::string>& args, std::string* output);
