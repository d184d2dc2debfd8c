#pragma once
// Base of the parts an entity hands out by name through CDBEntity::GetInterface.

class IEntityInterface {
public:
    virtual ~IEntityInterface() = default;
};
