#pragma once

#include "Ergolink/heartrate/analyzer_state.h"

// The rider's parameters: given ones are checked against what a person can be; missing
// ones (maximal heart rate, aerobic capacity, ventilation, respiration scale) are
// estimated from age, height, weight, gender and activity class.
namespace mv2::heartrate {

// 0 stored; 2 for an index outside 1..10; 3 for a value outside the accepted set.
int SetAnalyzerParameter(AnalyzerState& state, int index, double value);

// false when the parameters are complete and usable, true when the analysis cannot run.
bool EstimateMissingParameters(AnalyzerState& state);

// A fitness class 1..10 from body data, by a cubic spline in age with gender's own set.
double FitnessClassEstimate(double gender, double age, double weight, double height);

}  // namespace mv2::heartrate
