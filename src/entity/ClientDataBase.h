#pragma once
// Base of the small records kept in flat key-path XML documents (CXmlCfg).

class CXmlCfg;

class CClientDataBase {
public:
    virtual ~CClientDataBase() = default;
    // Reads the record from the document; values the document lacks take their defaults.
    virtual void Read(CXmlCfg& document) = 0;
    // Writes the record into the document.
    virtual void Write(CXmlCfg& document) const = 0;
};
