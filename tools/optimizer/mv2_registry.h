#pragma once

#include <cstdint>
#include <string>

namespace mv2::optimizer {

// The optimizer's settings reader: a value is taken from the sport's product key
// (always the former scheme's), else from the equipment key; neither key is
// created. Each read opens and closes the key.
class MV2Registry {
public:
    explicit MV2Registry(int sport);

    bool ReadString(const char* name, std::string& value, size_t bufferSize) const;
    bool ReadUInt(const char* name, uint32_t& value) const;
    bool ReadBool(const char* name, bool& value) const;  // any number but 0 is true
    bool ReadScaledFloat(const char* name, float& value, float factor) const;

    const std::string& productKey() const { return productKey_; }

private:
    std::string productKey_;
    std::string fallbackKey_;
};

// `InstallPath` of the global settings: empty when missing, without a trailing
// separator.
std::string ReadInstallPath(const MV2Registry& registry);

}  // namespace mv2::optimizer
