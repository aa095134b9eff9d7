#pragma once
// The root of the non-visual components: a name and an owner. The owner does not own in the C++ sense;
// lifetimes are held by the code that creates the component.
#include "platform/rtl/SysUtils.h"

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr) : FOwner(owner) {}
    virtual ~TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    const String& Name() const { return FName; }
    void SetName(const String& name) { FName = name; }
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t tag) { FTag = tag; }

private:
    TComponent* FOwner;
    String FName;
    intptr_t FTag = 0;
};
