#pragma once
// The three detail texts of a log row; handed out for "ILogDetails".

#include "entity/EntityInterface.h"

#include <string>

class ILogDetails : public IEntityInterface {
public:
    static constexpr const char* kInterfaceName = "ILogDetails";

    virtual std::string GetLogDetail1() const = 0;
    virtual std::string GetLogDetail2() const = 0;
    virtual std::string GetLogDetail3() const = 0;
};
