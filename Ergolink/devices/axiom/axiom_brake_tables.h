#pragma once

// The power tables of the Axiom PowerTrain trainers: the watts that each brake
// level takes at a speed row. AxiomBrakeTable serves the PowerTrain and the
// PowerTrain II (rows of 2.5 and 1.88 km/h), Axiom3BrakeTable the PowerTrain 3
// (rows of 5 km/h).

namespace ergolink {

inline constexpr int kAxiomRows = 25;
inline constexpr int kAxiom3Rows = 11;
inline constexpr int kAxiomLevels = 25;
// A level the trainer cannot use at that speed.
inline constexpr int kAxiomNoLevel = 999;

extern const int AxiomBrakeTable[kAxiomRows][kAxiomLevels];
extern const int Axiom3BrakeTable[kAxiom3Rows][kAxiomLevels];

}  // namespace ergolink
