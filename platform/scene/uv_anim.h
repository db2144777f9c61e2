#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::scene {

class Stream;

// A 2D texture-coordinate transform: u' = a*u + c*v + e, v' = b*u + d*v + f,
// stored as {a, b, c, d, e, f}.
using UVTransform = std::array<float, 6>;
constexpr UVTransform kUVIdentity{1, 0, 0, 1, 0, 0};

// The transform that applies `first` and then `second`.
UVTransform combine(const UVTransform& first, const UVTransform& second);

struct UVKey {
    float time = 0;
    UVTransform transform = kUVIdentity;
};

// A named animation of a material's texture coordinates (a turning wheel's
// spokes, flowing water). Its time is set by whoever plays it; the transform is
// interpolated between the keys around that time and loops over the duration.
class UVAnim {
public:
    UVAnim(std::string name, float duration, std::vector<UVKey> keys);

    const std::string& name() const { return name_; }
    float duration() const { return duration_; }
    const std::vector<UVKey>& keys() const { return keys_; }

    float time() const { return time_; }
    void setTime(float t);
    void addTime(float dt) { setTime(time_ + dt); }
    UVTransform transform() const;

private:
    std::string name_;
    float duration_;
    std::vector<UVKey> keys_;
    float time_ = 0;
};
using UVAnimPtr = std::shared_ptr<UVAnim>;

// UV animations by name; materials read while a dictionary is current take
// their animations from it.
class UVAnimDictionary {
public:
    static std::shared_ptr<UVAnimDictionary> create() { return std::make_shared<UVAnimDictionary>(); }
    static std::shared_ptr<UVAnimDictionary> current();
    static void setCurrent(std::shared_ptr<UVAnimDictionary> dictionary);

    UVAnimPtr find(std::string_view name) const;
    void add(UVAnimPtr anim);
    int count() const { return static_cast<int>(anims_.size()); }
    void forAll(const std::function<void(UVAnim&)>& visit) const;

    // The UV-animation dictionary chunk (id 0x2B) of a ".uva" file (docs/formats.md).
    bool streamWrite(Stream& stream) const;
    static std::shared_ptr<UVAnimDictionary> streamRead(Stream& stream);

private:
    std::vector<UVAnimPtr> anims_;
};

}  // namespace mv2::scene
