// The sign-up form's own words: creating the account, then confirming it with the emailed code.
// Errors come from the sign-up view model.
#pragma once

#include <string_view>

namespace quarnel::ui::account {

struct SignUpTexts {
  static constexpr std::string_view title = "Create Account";
  static constexpr std::string_view subtitle = "Sign up to get started";
  static constexpr std::string_view nameLabel = "Name";
  static constexpr std::string_view namePlaceholder = "Enter your name";
  static constexpr std::string_view emailLabel = "Email";
  static constexpr std::string_view emailPlaceholder = "Enter your email";
  static constexpr std::string_view passwordLabel = "Password";
  static constexpr std::string_view passwordPlaceholder = "At least 8 characters";
  static constexpr std::string_view confirmPasswordLabel = "Confirm Password";
  static constexpr std::string_view confirmPasswordPlaceholder = "Re-enter password";
  // Under a confirmation field that differs from its password, here and in the password reset.
  static constexpr std::string_view passwordMismatch = "Passwords don't match";
  static constexpr std::string_view createButton = "Create Account";
  static constexpr std::string_view creating = "Creating Account...";
  static constexpr std::string_view haveAccount = "Already have an account?";
  static constexpr std::string_view signIn = "Sign In";
  static constexpr std::string_view confirmTitle = "Check Your Email";
  static constexpr std::string_view confirmSubtitle = "We sent a 6-digit code to";
  static constexpr std::string_view codeLabel = "Confirmation Code";
  static constexpr std::string_view codePlaceholder = "Enter 6-digit code";
  static constexpr std::string_view confirmButton = "Confirm Account";
  static constexpr std::string_view confirming = "Confirming...";
  static constexpr std::string_view resendCode = "Resend Code";
};

}  // namespace quarnel::ui::account
