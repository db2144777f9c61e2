#include "Ergolink/core/optional_services.h"

namespace ergolink {

OptionalServices& optionalServices() {
    // Each module of this build fills its entry here.
    static OptionalServices services = [] {
        OptionalServices s;
        return s;
    }();
    return services;
}

}  // namespace ergolink
