#pragma once
#include "entity/tests/TBLSampleMemberBase.h"

#include <atomic>

// A sample membership row; every object gets a key of its own.
class CTBLSampleMember : public CTBLSampleMemberBase {
public:
    CTBLSampleMember()
    {
        static std::atomic<int32_t> next{1};
        SetKey(next++);
    }
};
