/*
 * Provides the one module object, built on first use.
 */
#include "shellext/module/zelmor_module.h"

CZelmorModule& ZelmorModule() {
    static CZelmorModule module;
    return module;
}
