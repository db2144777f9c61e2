#pragma once

#include "engine/core/mv2_game.h"
#include "engine/core/registry_state.h"
#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace mv2::core::testing {

inline constexpr const char* kBike = "SOFTWARE\\Trelvan\\Movantris2\\";
// The bike product key's profile subkey of the rider most tests use.
inline const std::string kAnna = std::string(kBike) + "Anna\\";
inline constexpr const char* kRun = "SOFTWARE\\Trelvan\\Movantris2Run\\";
inline constexpr const char* kRow = "SOFTWARE\\Trelvan\\Movantris2Row\\";

// A fresh store, fresh process-wide registry choices and a fresh engine object for
// every test, with helpers to plant and inspect registry values directly.
class SettingsTest : public mv2::testing::DataRootTest {
protected:
    SettingsTest() {
        registryState() = RegistryState{0, {}, kEquipmentKeyPath, {}};
        game = std::make_unique<MV2Game>();
    }

    static constexpr const char* kEquipmentKeyPath = "SOFTWARE\\Quenlith Technologies, Inc.\\HLDX2\\";

    // A rider profile in the personal record, as the menus leave it before a read or write.
    void withProfile(const char* name) {
        game->PersonalData = std::make_unique<_PersonalDataStruct>();
        game->PersonalData->ProfileName = name;
    }

    // A second engine object that reads what the first one stored.
    void restartEngine() {
        game.reset();
        game = std::make_unique<MV2Game>();
    }

    static registry::Key key(const std::string& path) {
        registry::Key k;
        EXPECT_EQ(registry::Key::create(registry::Hive::LocalMachine, path, k), registry::Success) << path;
        return k;
    }
    static bool exists(const std::string& path) {
        registry::Key k;
        return registry::Key::open(registry::Hive::LocalMachine, path, k) == registry::Success;
    }
    static void setDword(const std::string& path, const char* name, int32_t value) { key(path).setInt(name, value); }
    static void setDouble(const std::string& path, const char* name, double value) {
        key(path).setBinary(name, &value, sizeof value);
    }
    static void setText(const std::string& path, const char* name, const std::string& value) {
        key(path).setString(name, value);
    }
    static std::optional<int32_t> dword(const std::string& path, const char* name) {
        registry::Key k;
        int32_t v = 0;
        if (registry::Key::open(registry::Hive::LocalMachine, path, k) != registry::Success) return std::nullopt;
        if (k.readInt(name, v) != registry::Success) return std::nullopt;
        return v;
    }
    static std::optional<std::string> text(const std::string& path, const char* name) {
        registry::Key k;
        std::string v;
        if (registry::Key::open(registry::Hive::LocalMachine, path, k) != registry::Success) return std::nullopt;
        if (k.readString(name, v, 100000) != registry::Success) return std::nullopt;
        return v;
    }
    static std::set<std::string> valueNames(const std::string& path) {
        registry::Key k;
        if (registry::Key::open(registry::Hive::LocalMachine, path, k) != registry::Success) return {};
        auto names = k.valueNames();
        return {names.begin(), names.end()};
    }

    std::unique_ptr<MV2Game> game;
};

// One stored value of a record: its registry name and its field.
template <class Record>
struct Field {
    using Member = std::variant<int32_t Record::*, bool Record::*, float Record::*, std::string Record::*>;
    const char* name;
    Member member;
};

// The field's value as text, so that a mismatch names the value in the failure.
template <class Record>
std::string show(const Record& record, const typename Field<Record>::Member& member) {
    return std::visit(
        [&](auto m) -> std::string {
            const auto& v = record.*m;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return '"' + v + '"';
            } else if constexpr (std::is_same_v<T, float>) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", v);
                return buf;
            } else {
                return std::to_string(v);
            }
        },
        member);
}

template <class Record>
void expectSameFields(const Record& expected, const Record& actual, const std::vector<Field<Record>>& fields) {
    for (const auto& f : fields) EXPECT_EQ(show(expected, f.member), show(actual, f.member)) << f.name;
}

inline std::set<std::string> namesOf(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

}  // namespace mv2::core::testing
