// The message code of the completed-event exchange and the back-off of failing addresses.

#include "eventmonitor/services/CompletedEventCode.h"

#include "core/HashCalculator.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cinttypes>

namespace completed_code_detail {

// What the code covers: the route, the time stamp and the body without its closing line ends (the request
// writer adds some after the body).
std::string CodedText(int64_t time, const std::string& body)
{
    const size_t end = body.find_last_not_of("\r\n");
    return FormatText("/event/completed.cgi\n%" PRId64 "\n", time) +
           body.substr(0, end == std::string::npos ? 0 : end + 1);
}

// Compares without stopping at the first difference, so the time taken tells nothing of the code.
bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace completed_code_detail

bool CCompletedEventCode::InstallationKey(std::string& key)
{
    StringCipherKey installation{};
    if (!GetStringCipherKey(installation)) {
        return false;
    }
    // A key of its own for this use, so that the cipher key itself never keys anything else.
    key = CHashCalculator().GetHmac(
        std::string_view(reinterpret_cast<const char*>(installation.data()), installation.size()),
        "completed-event message code");
    return !key.empty();
}

std::string CCompletedEventCode::Compute(const std::string& key, int64_t time, const std::string& body)
{
    return BytesToHexText(CHashCalculator().GetHmac(key, completed_code_detail::CodedText(time, body)), false);
}

std::string CCompletedEventCode::Target(const std::string& key, int64_t time, const std::string& body)
{
    return FormatText("/event/completed.cgi?method=set&time=%" PRId64 "&code=%s", time,
                      Compute(key, time, body).c_str());
}

bool CCompletedEventCode::Check(const std::string& key, const std::string& timeText, const std::string& codeText,
                                const std::string& body, int64_t now)
{
    int64_t time = 0;
    return Judge(key, timeText, codeText, body, now, time) == Verdict::Valid;
}

CCompletedEventCode::Verdict CCompletedEventCode::Judge(const std::string& key, const std::string& timeText,
                                                        const std::string& codeText, const std::string& body,
                                                        int64_t now, int64_t& time)
{
    time = 0;
    if (key.empty() || !ParseWholeNumber(timeText, time, 0, INT64_MAX / 2) ||
        !completed_code_detail::SameText(LowerText(codeText), Compute(key, time, body))) {
        return Verdict::NoCode;
    }
    return time < now - kWindowS || time > now + kWindowS ? Verdict::OutOfWindow : Verdict::Valid;
}

// Accepted codes ----------------------------------------------------------------------------------------------------

CAcceptedCodes::Result CAcceptedCodes::Accept(int64_t time, const std::string& code, const std::string& address,
                                              int64_t now)
{
    CScopedLock guard(m_lock);
    // A code whose time has left the window is refused by its time already: no need to remember it.
    while (!m_codes.empty() && m_codes.begin()->first.first < now - CCompletedEventCode::kWindowS) {
        auto held = m_perAddress.find(m_codes.begin()->second);
        if (held != m_perAddress.end() && --held->second == 0) {
            m_perAddress.erase(held);
        }
        m_codes.erase(m_codes.begin());
    }
    std::pair<int64_t, std::string> taken(time, code);
    if (m_codes.count(taken) != 0) {
        return Result::TakenBefore;
    }
    if (m_codes.size() >= kMaxCodes) {
        return Result::Full;
    }
    size_t& held = m_perAddress[address];
    if (held >= kMaxCodesPerAddress) {
        return Result::AddressFull;
    }
    ++held;
    m_codes.emplace(std::move(taken), address);
    return Result::Taken;
}

size_t CAcceptedCodes::GetCount()
{
    CScopedLock guard(m_lock);
    return m_codes.size();
}

// Back-off ----------------------------------------------------------------------------------------------------------

bool CAddressBackoff::IsHeld(const std::string& address, Clock::time_point now)
{
    CScopedLock guard(m_lock);
    auto it = m_entries.find(address);
    return it != m_entries.end() && now < it->second.until;
}

int CAddressBackoff::Failed(const std::string& address, Clock::time_point now)
{
    CScopedLock guard(m_lock);
    if (m_entries.count(address) == 0 && m_entries.size() >= kMaxAddresses) {
        Trim(now);
    }
    Entry& entry = m_entries[address];
    // Quiet for longer than the longest hold since the last one ended: a new start.
    if (now - entry.until > std::chrono::milliseconds(kLongestHoldMs)) {
        entry.hold.Succeeded();
    }
    const int holdMs = entry.hold.Failed();
    entry.until = now + std::chrono::milliseconds(holdMs);
    return holdMs;
}

void CAddressBackoff::Succeeded(const std::string& address)
{
    CScopedLock guard(m_lock);
    m_entries.erase(address);
}

void CAddressBackoff::Trim(Clock::time_point now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        it = now - it->second.until > std::chrono::milliseconds(kLongestHoldMs) ? m_entries.erase(it) : std::next(it);
    }
    while (m_entries.size() >= kMaxAddresses) {
        auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                       [](const auto& a, const auto& b) { return a.second.until < b.second.until; });
        m_entries.erase(oldest);
    }
}
