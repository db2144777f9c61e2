#pragma once

namespace mv2::menus {

// The pages of the main movie, by the ids the program and the pages use in
// "navigate" (the program's dataUpdate and the pages' request).
inline constexpr char kSplashPage[] = "splashPage";
inline constexpr char kMainMenuPage[] = "mainMenuPage";
inline constexpr char kLoadingCoursePage[] = "loadingCoursePage";
inline constexpr char kCoursePage[] = "coursePage";
inline constexpr char kRiderPage[] = "riderPage";
inline constexpr char kPacerPage[] = "pacerPage";
inline constexpr char kEquipmentPage[] = "equipmentPage";
inline constexpr char kSettingsPage[] = "settingsPage";
inline constexpr char kProfilePage[] = "profilePage";
inline constexpr char kSignInPage[] = "trelvanSignInDialogBox";
inline constexpr char kLiveRacingPage[] = "liveRacingPage";
inline constexpr char kStagingPage[] = "stagingPage";

}  // namespace mv2::menus
