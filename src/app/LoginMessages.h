#pragma once
// Logging in to the management server as this kind of client, with the message each refusal shows; the start-up
// login and the controller's login after an automatic log-off both use it.

#include "app/StartupUi.h"
#include "management/JovDataAdapter.h"

#include <cstdint>
#include <string>

// The message of a refused login ("" when there is none to show: the registration question of -105).
std::string BuildLoginFailureText(const CLoginResult& result);

// Logs in (off the user-interface thread); a refusal shows its message, or for a computer not registered for
// the user asks whether to request its registration. True on success; `result` gets the server's answer.
bool LoginToManagementServer(IStartupUi& ui, const std::string& address, uint16_t port, const std::string& loginID,
                             const std::string& password, CLoginResult* result);
// What a refused login shows the operator (nothing for a success).
void ShowLoginRefusal(IStartupUi& ui, const std::string& address, uint16_t port, const std::string& loginID,
                      const std::string& password, const CLoginResult& result);
// Whether the management server gave no answer to the login: no reply, one that could not be read, or one that
// says the server cannot serve now (a 5xx status) rather than anything about the login.
bool IsLoginUnanswered(const CLoginResult& result);
// Whether the calling thread's last error says that the management server did not answer the request for the
// database list (the user information or the configuration load stopped there).
bool IsDatabaseListUnanswered();
