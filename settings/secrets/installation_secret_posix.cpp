/*
 * Puts the built-in secret in force on builds without a registry.
 */
#include "settings/secrets/installation_secret.h"

InstallationSecret CurrentInstallationSecret() { return DefaultInstallationSecret(); }
