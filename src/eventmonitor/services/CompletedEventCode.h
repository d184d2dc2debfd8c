#pragma once
// How one client of the installation proves to another that it sent a completed-event message: a message code
// (HMAC-SHA-256) over a time stamp and the body (without its closing line ends), keyed with a key drawn from the installation's shared key
// (Setting/StringCipher.key), carried in the request's query as "time" (Unix seconds) and "code" (64 hex
// digits). No password travels; a code is good for a short window only. The route, method and body are those
// the peers always spoke.
//
// A code is taken once only: the receiver remembers the codes it accepted for as long as their window lasts
// (CAcceptedCodes below), so a request played again, from any address, is refused.
//
// Failures from one address are answered by the back-off below: after a failed request the address is not
// heard for 1 s, doubling with each further failure up to 5 min.

#include "core/Lock.h"
#include "core/RetryDelay.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

class CCompletedEventCode {
public:
    // How far the sender's time stamp may be from the receiver's clock, either way.
    static constexpr int64_t kWindowS = 30;

    // The key of the codes, drawn from the installation key; false (logged by the key's reader) without one.
    static bool InstallationKey(std::string& key);
    // The code of a body sent at `time` (Unix seconds): lower-case hex.
    static std::string Compute(const std::string& key, int64_t time, const std::string& body);
    // "/event/completed.cgi?method=set&time=<time>&code=<code>".
    static std::string Target(const std::string& key, int64_t time, const std::string& body);
    // Whether the query's "time" and "code" texts prove the body: a whole decimal time within the window of
    // `now` and the code of that time and body.
    static bool Check(const std::string& key, const std::string& timeText, const std::string& codeText,
                      const std::string& body, int64_t now);

    enum class Verdict {
        Valid,
        NoCode,       // no time, or not the code of that time and body
        OutOfWindow,  // the code of that time and body, but the time is too far from `now`
    };
    // Check, telling why not; `time` gets the time stamp when it is a whole number.
    static Verdict Judge(const std::string& key, const std::string& timeText, const std::string& codeText,
                         const std::string& body, int64_t now, int64_t& time);
};

// The codes a receiver accepted, each until its time has left the window, so that a request is taken once.
// Bounded: one address holds at most kMaxCodesPerAddress of them and all together at most kMaxCodes; a code
// beyond either bound is not taken (busy: the sender may send it again later) and none is forgotten while its
// window lasts, so a flood of valid codes never makes another sender's code look taken. Safe from any thread.
class CAcceptedCodes {
public:
    static constexpr size_t kMaxCodes = 16384;
    static constexpr size_t kMaxCodesPerAddress = kMaxCodes / 16;

    enum class Result {
        Taken,
        TakenBefore,  // the same time stamp and code were taken before, from any address
        Full,         // the table holds kMaxCodes codes still within their window
        AddressFull,  // the address holds kMaxCodesPerAddress of them
    };
    // Takes the code of a request made at `time` (Unix seconds) from the address and remembers it.
    Result Accept(int64_t time, const std::string& code, const std::string& address, int64_t now);
    size_t GetCount();

private:
    CLock m_lock;
    std::map<std::pair<int64_t, std::string>, std::string> m_codes;  // by time stamp, with the sender's address
    std::map<std::string, size_t> m_perAddress;
};

// Addresses whose requests failed, and until when each is not heard. Safe from any thread.
class CAddressBackoff {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFirstHoldMs = 1000;
    static constexpr int kLongestHoldMs = 300000;
    // Addresses remembered at most; beyond it the ones held longest ago go first.
    static constexpr size_t kMaxAddresses = 4096;

    // Whether the address is still held after a failure.
    bool IsHeld(const std::string& address, Clock::time_point now);
    // Counts a failure: the address is held from now, twice as long as after its previous failure (a
    // failure long after the last hold ended starts over). Returns the hold in ms.
    int Failed(const std::string& address, Clock::time_point now);
    // A request that passed: the address starts over.
    void Succeeded(const std::string& address);

private:
    struct Entry {
        CRetryDelay hold{kFirstHoldMs, kFirstHoldMs, kLongestHoldMs};
        Clock::time_point until{};
    };
    void Trim(Clock::time_point now);

    CLock m_lock;
    std::map<std::string, Entry> m_entries;
};
