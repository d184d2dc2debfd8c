#pragma once
// A member of a serialisable record with its plain get and set operations (texts and containers whole):
// ZEM_FIELD(int32_t, Width, 1) declares the member Width (1 at first), GetWidth() and SetWidth(value). The
// member itself is private; the record's own operations use it by name.

#define ZEM_FIELD(Type, Name, ...)                                \
public:                                                           \
    virtual const Type& Get##Name() const { return Name; }        \
    virtual void Set##Name(const Type& value) { Name = value; }   \
                                                                  \
private:                                                          \
    Type Name{__VA_ARGS__};                                       \
                                                                  \
public:
