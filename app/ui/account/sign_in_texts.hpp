// The sign-in form's own words at each of its steps: signing in, asking for a reset code,
// entering the code with the new password, and the reset's success. Errors come from the login
// view model.
#pragma once

#include <string_view>

namespace quarnel::ui::account {

// Used without an instance: static constexpr members are implicitly inline, so several source
// files can include this header without a separate definition. The views point at string literals,
// which live as long as the program, so they can be kept or passed on without copying the text.
struct SignInTexts {
  static constexpr std::string_view welcomeTitle = "Welcome";
  static constexpr std::string_view welcomeSubtitle = "Sign in to your account";
  static constexpr std::string_view emailLabel = "Email";
  static constexpr std::string_view emailPlaceholder = "Enter your email";
  static constexpr std::string_view passwordLabel = "Password";
  static constexpr std::string_view passwordPlaceholder = "Enter your password";
  static constexpr std::string_view forgotPassword = "Forgot Password?";
  static constexpr std::string_view signInButton = "Sign In";
  static constexpr std::string_view signingIn = "Signing in...";
  static constexpr std::string_view noAccount = "Don't have an account?";
  static constexpr std::string_view createAccount = "Create Account";
  static constexpr std::string_view sendCodeButton = "Send Reset Code";
  static constexpr std::string_view sendingCode = "Sending...";
  static constexpr std::string_view resetButton = "Reset Password";
  static constexpr std::string_view resetting = "Resetting...";
  // Same words as resetButton but its own constant, so heading and button can change apart.
  static constexpr std::string_view resetTitle = "Reset Password";
  static constexpr std::string_view resetSubtitle = "Enter your email to receive a reset code";
  static constexpr std::string_view backToSignIn = "Back to Sign In";
  static constexpr std::string_view codeTitle = "Check Your Email";
  // Stops before the address, which has to follow it on screen for the sentence to be whole.
  static constexpr std::string_view codeSubtitle = "Enter the code sent to";
  static constexpr std::string_view codeLabel = "Reset Code";
  // A hint, not the rule: the login view model also lets a seven-character code through to the
  // service.
  static constexpr std::string_view codePlaceholder = "Enter 6-digit code";
  static constexpr std::string_view newPasswordLabel = "New Password";
  // Names the length alone, though the reset also refuses a password such as "abcdefgh" that has
  // no digit.
  static constexpr std::string_view newPasswordPlaceholder = "At least 8 characters";
  static constexpr std::string_view confirmPasswordLabel = "Confirm Password";
  static constexpr std::string_view confirmPasswordPlaceholder = "Re-enter new password";
  static constexpr std::string_view resetDoneTitle = "Password Reset!";
  static constexpr std::string_view resetDoneMessage = "Your password has been changed successfully. Returning to sign in...";
};

}  // namespace quarnel::ui::account
