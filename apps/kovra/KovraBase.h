#pragma once
// The analyser interface behind the exported functions. Each analyser carries its kind so that
// Kovra_Delete can tell its own objects from anything else it is handed.

#include "kovra/Kovra.h"

#include <cstdint>

namespace kovra {

class CKovraBase {
public:
    explicit CKovraBase(int32_t kind) : m_kind(kind) {}
    virtual ~CKovraBase() = default;
    CKovraBase(const CKovraBase&) = delete;
    CKovraBase& operator=(const CKovraBase&) = delete;

    int32_t Kind() const { return m_kind; }

    virtual int32_t Open() = 0;
    virtual void Close() = 0;
    virtual void Reset() = 0;
    virtual int32_t Analyze(const KovraFrame* frame) = 0;
    virtual int32_t Analyze2(const char* path) = 0;
    virtual int32_t SetParameters(const KovraParameters* parameters) = 0;
    virtual int32_t SetROI(const KovraRoi* roi) = 0;

private:
    int32_t m_kind;
};

}  // namespace kovra
