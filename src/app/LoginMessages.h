#pragma once
// Logging in to the management server as this kind of client, with the message each refusal shows; the start-up
// login and the controller's login after an automatic log-off both use it.

#include "app/StartupUi.h"
#include "management/JovDataAdapter.h"

#include <cstdint>
#include <string>

// The message of a refused login ("" when there is none to show: the registration question of -105).
std::string BuildLoginFailureText(const CLoginResult& result);

// How the management server takes a password, from its answer to whether it takes SHA-256 digests: the digest on
// a yes, the text as typed only on a clear no (any other answer); not known when it did not answer
// (IsJovUnanswered: no reply, a 5xx, 408 or 429): a password sent in the wrong form would be refused, and the
// refusal counted against the account.
// `status`, when given, gets how the server met the question (its HTTP status, or kJovNoReply).
enum class ServerPasswordForm { Digest, Typed, Unknown };
ServerPasswordForm AskServerPasswordForm(const std::string& address, uint16_t port, int* status = nullptr);
// One login with the password typed (blocking: off the user-interface thread). The server is asked first how it
// takes passwords, and `serverPassword` set to that form. While that is not known no login is sent: the result
// then reads as one the server did not answer (IsLoginUnanswered), with the question's status when it gave one.
CLoginResult LoginWithTypedPassword(const std::string& address, uint16_t port, const std::string& loginID,
                                    const std::string& typedPassword, std::string& serverPassword);

// Logs in with the password typed, in the form the server takes (LoginWithTypedPassword, off the user-interface
// thread); a refusal shows its message (a server that did not answer how it takes passwords, that of no
// answer), or for a computer not registered for the user asks whether to request its registration. True on
// success; `result` gets the server's answer.
bool LoginToManagementServer(IStartupUi& ui, const std::string& address, uint16_t port, const std::string& loginID,
                             const std::string& typedPassword, CLoginResult* result);
// What a refused login shows the operator (nothing for a success).
void ShowLoginRefusal(IStartupUi& ui, const std::string& address, uint16_t port, const std::string& loginID,
                      const std::string& password, const CLoginResult& result);
// Whether the management server gave no answer to the login: no reply, one that could not be read, or one that
// says the server cannot serve it now (IsJovUnanswered) rather than anything about the login.
bool IsLoginUnanswered(const CLoginResult& result);
// Whether the calling thread's last error says that the management server did not answer the request for the
// database list (the user information or the configuration load stopped there).
bool IsDatabaseListUnanswered();
