#pragma once

// Names the analysis and search screens share, spelled as the product always had them.
namespace pellox::GivenName {

// The name a culprit record shows when it is not to be named: no package was known, or the
// database calls the package innocent, or the screen has no verdict to show.
inline constexpr const char* DischargeIncrease = "Discharge Increase";
// The package whose row cycles its colours and whose info screen turns secret mode on.
inline constexpr const char* SecretPackage = "com.orvane.tollen";
// The navigation from a tapped record to its info screen.
inline constexpr const char* DetailSegue = "showTheDetail";

}  // namespace pellox::GivenName
