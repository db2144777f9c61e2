#pragma once

#include "platform/registry/registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The key through which every settings reader and writer reaches the registry for
// one pass over one record. A read-mode key finds the most specific existing key
// (profile, then course) and falls back to the level above when one is missing; a
// write-mode key creates the keys it needs. Values are read through a fresh open of
// the key each time, so a change made by another program between two values is seen.
class CSettingsRegKey {
public:
    // Read mode. Null overrides select the equipment key and the product key of the
    // current sport; a null or empty profile name reads the product key itself; a
    // course sport and index of -1 select no course key.
    CSettingsRegKey(const char* rootOverride, const char* productOverride, const char* profileName, int courseSport,
                    int courseIndex, bool legacy);
    // Write mode: the same keys, created when missing. A course asked for (either
    // number other than -1) that has no key name makes a key that writes nothing.
    static CSettingsRegKey InitForWrite(const char* productOverride, const char* profileName, int courseSport,
                                        int courseIndex, bool legacy);
    virtual ~CSettingsRegKey() = default;
    CSettingsRegKey(CSettingsRegKey&&) = default;
    CSettingsRegKey& operator=(CSettingsRegKey&&) = default;

    const std::string& rootPath() const { return rootPath_; }
    const std::string& productPath() const { return productPath_; }
    bool rootExists() const { return rootExists_; }
    bool productExists() const { return productExists_; }
    bool writable() const { return writable_; }
    int courseSport() const { return courseSport_; }
    int courseIndex() const { return courseIndex_; }

    // Readers: each returns true and sets the field only when the value is stored in
    // the expected form; otherwise the field keeps the default the caller set.
    // A number must be a DWORD of 4 bytes.
    bool ReadDword(std::string_view name, int32_t& field) const;
    bool ReadUnsigned(std::string_view name, uint32_t& field) const;
    // A flag is on for any stored value other than 0.
    bool ReadFlag(std::string_view name, bool& field) const;
    // A text must be SZ or EXPAND_SZ and fit `size` bytes with its NUL.
    bool ReadText(std::string_view name, std::string& field, size_t size) const;
    // Eight raw bytes of any type, taken as a double; one that no float can hold
    // (the fields are floats) is malformed.
    bool ReadDouble(std::string_view name, double& field) const;
    // A secret: kept in the owner-only protected store, with a marker of BINARY type
    // under its name in the registry. A text value found instead (from an older
    // installation) is taken as it stands.
    bool ReadSecret(std::string_view name, std::string& field, size_t size) const;
    // True when the value is stored at all, in any form.
    bool HasValue(std::string_view name) const;

    // Writers: only on a created key. The first write that fails ends the pass: the
    // key is no longer writable and every later write is skipped, so a record is
    // never stored half from this pass and half from an earlier one past the failure.
    bool WriteDword(std::string_view name, int32_t value);
    bool WriteFlag(std::string_view name, bool value) { return WriteDword(name, value ? 1 : 0); }
    bool WriteText(std::string_view name, std::string_view value);
    // Eight raw bytes of a double, as a BINARY value.
    bool WriteDouble(std::string_view name, double value);
    // Stores a secret in the protected store and replaces any clear text in the
    // registry by the marker.
    bool WriteSecret(std::string_view name, std::string_view value);

    // The product key's subkeys that are profiles (course keys removed), in
    // enumeration order: at most 500 names of at most 100 characters.
    bool ListProfileKeys(std::vector<std::string>& profileList) const;
    // Deletes a profile's subkey of the product key with everything below it. An
    // empty name deletes nothing.
    void DeleteProfileKey(const std::string& name) const;

    static constexpr size_t kMaxProfiles = 500;
    static constexpr size_t kMaxProfileNameLength = 100;

private:
    CSettingsRegKey() = default;
    void choosePaths(const char* rootOverride, const char* productOverride, const char* profileName, bool legacy);
    void resolveProfileForRead();
    void resolveCourseForRead();
    bool openProduct(mv2::registry::Key& key) const;

    std::string rootPath_;
    std::string productPath_;
    std::string profileName_;
    bool hasProfile_ = false;
    bool writable_ = false;
    mv2::registry::Key productKey_;
    int courseSport_ = -1;
    int courseIndex_ = -1;
    bool rootExists_ = false;
    bool productExists_ = false;
};
