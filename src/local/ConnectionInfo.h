#pragma once
// Where the client connects and how it logged in last: "ConnectionInfo.xml" of the Setting folder, the root
// ConnectionInfo with UserLoginID, UserPW, ManagementServerAddress, ManagementServerPort, AuthInfo,
// UseSecureSession and ManagementServerConnFailed. The file holds the login, so it is written readable by
// its owner only, UTF-8 with the encoding declared.

#include "local/RecordFile.h"

#include <cstdint>
#include <string>

class CSerializationInfo;

class CConnectionInfo : public CLocalRecordFile {
public:
    CConnectionInfo() : CLocalRecordFile(kXmlUtf8, LocalFileAccess::OwnerOnly) {}

    std::string GetName() const override { return "ConnectionInfo"; }
    void Serialize(CSerializationInfo& node) const override;
    // Nothing changes when the node is not ConnectionInfo (any case); missing keys take their "absent" value.
    void Deserialize(const CSerializationInfo& node) override;

    // Whether AuthInfo asks for HTTP Digest ("DIGEST" in any case); otherwise the URI mode.
    bool IsDigestAuth() const;

    //                                                   new record   absent from the file
    std::string UserLoginID;                          // ""           ""
    // The password encrypted with the installation's string cipher, Base64 form.
    std::string UserPW;                               // ""           ""
    std::string ManagementServerAddress;              // ""           ""
    uint32_t ManagementServerPort = 80;               // 80           80
    std::string AuthInfo = "URI";                     // "URI"        ""
    bool UseSecureSession = false;                    // false        false
    // The last connection attempt failed, or no server is known yet.
    bool ManagementServerConnFailed = true;           // true         false
};
