#pragma once

// The company and software rows of the suite, as the user instance's start-up writes them.
inline constexpr char kTestCompany[] = "Kestrovan";
inline constexpr char kTestSoftware[] = "zQK";
