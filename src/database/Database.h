// The sample store: recorded scans, per-material profiles, prediction and the sample text form.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace minaura {

struct Prediction {
    int32_t quantity = 0;
    std::string material;
    double error = 0.0;
};

class Database {
public:
    struct Sample {
        uint64_t id = 0;
        int32_t value = 0;
        int32_t quantity = 0;
        std::string material;

        bool operator==(const Sample&) const = default;
    };

    struct Profile {
        double total = 0.0;
        int32_t count = 0;
    };

    std::unordered_map<uint64_t, Sample> samples;
    std::unordered_map<std::string, Profile> profiles;
    double unitValueSum = 0.0;

    Prediction Predict(int32_t value) const;
    float GetError(int32_t value, int32_t quantity, const std::string& material) const;
    void AddSample(const Sample& sample);
    void RecalculateProfiles();
    static uint64_t GenerateID();

    std::string MatchMaterialPrefix(std::string_view prefix) const;

    bool WriteToUserStorage() const;
    static std::optional<Database> FromUserStorage();
};

// Mean unit value of all samples; 4000 while there are none.
double MeanUnitValue(const Database& database);

std::ostream& operator<<(std::ostream& stream, const Database::Sample& sample);
std::istream& operator>>(std::istream& stream, Database::Sample& sample);

} // namespace minaura
