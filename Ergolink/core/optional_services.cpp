#include "Ergolink/core/optional_services.h"

#include "Ergolink/heartrate/hr_analysis.h"

namespace ergolink {

OptionalServices& optionalServices() {
    // Each module of this build fills its entry here.
    static OptionalServices services = [] {
        OptionalServices s;
        s.heartRate.openSuunto = [] { return SuuntoOpen(true) == 0; };
        s.heartRate.closeSuunto = [] { SuuntoClose(); };
        s.heartRate.start = [] { HRAnalysisStart(); };
        s.heartRate.restart = [] { HRAnalysisStart(); };
        s.heartRate.update = [](int beat) { return HRAnalysisUpdate(beat); };
        return s;
    }();
    return services;
}

}  // namespace ergolink
