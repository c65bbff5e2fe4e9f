import type { ReactNode } from "react";
import { Navigate, Route, Routes } from "react-router-dom";
import { SignInScreen } from "../account/SignInScreen";
import { BootScreen } from "./BootScreen";
import { RequireEncryptionState, RequireSignedIn, RequireSignedOut } from "./Guards";
import { lazyScreen } from "./lazyScreens";
import type { EncryptionState } from "../account/sessionStore";

// Only the boot and sign-in screens come with start-up; every other screen is read when needed.
const EncryptionSetupScreen = lazyScreen(() => import("../account/EncryptionSetupScreen"), "EncryptionSetupScreen");
const ForgotPasswordScreen = lazyScreen(() => import("../account/ForgotPasswordScreen"), "ForgotPasswordScreen");
const RecoverScreen = lazyScreen(() => import("../account/RecoverScreen"), "RecoverScreen");
const UnlockScreen = lazyScreen(() => import("../account/UnlockScreen"), "UnlockScreen");
const MfaScreen = lazyScreen(() => import("../account/MfaScreen"), "MfaScreen");
const ResetPasswordScreen = lazyScreen(() => import("../account/ResetPasswordScreen"), "ResetPasswordScreen");
const SignUpScreen = lazyScreen(() => import("../account/SignUpScreen"), "SignUpScreen");
const VerifyEmailScreen = lazyScreen(() => import("../account/VerifyEmailScreen"), "VerifyEmailScreen");
const HomeRedirect = lazyScreen(() => import("./HomeRedirect"), "HomeRedirect");
const WorkspaceRoute = lazyScreen(() => import("./WorkspaceRoute"), "WorkspaceRoute");
const OnboardingScreen = lazyScreen(() => import("../workspace/workspaces"), "OnboardingScreen");
const OpenLinkScreen = lazyScreen(() => import("./links/OpenLinkScreen"), "OpenLinkScreen");

const signedOut = (element: ReactNode) => <RequireSignedOut>{element}</RequireSignedOut>;
const signedIn = (element: ReactNode) => <RequireSignedIn>{element}</RequireSignedIn>;
const inState = (state: EncryptionState, element: ReactNode) => (
  <RequireEncryptionState state={state}>{element}</RequireEncryptionState>
);

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/boot" element={<BootScreen />} />
      <Route path="/sign-in" element={signedOut(<SignInScreen />)} />
      <Route path="/mfa" element={signedOut(<MfaScreen />)} />
      <Route path="/sign-up" element={signedOut(<SignUpScreen />)} />
      <Route path="/verify-email" element={signedOut(<VerifyEmailScreen />)} />
      <Route path="/forgot-password" element={signedOut(<ForgotPasswordScreen />)} />
      <Route path="/reset-password" element={signedOut(<ResetPasswordScreen />)} />
      <Route path="/encryption/setup" element={inState("needsSetup", <EncryptionSetupScreen />)} />
      <Route path="/encryption/unlock" element={inState("locked", <UnlockScreen />)} />
      <Route path="/encryption/recover" element={inState("locked", <RecoverScreen />)} />
      <Route path="/home" element={signedIn(<HomeRedirect />)} />
      <Route path="/onboarding/workspace" element={signedIn(<OnboardingScreen />)} />
      <Route path="/w/:workspaceId" element={signedIn(<WorkspaceRoute />)} />
      <Route path="/open/:workspaceId/:itemId" element={<OpenLinkScreen />} />
      <Route path="*" element={<Navigate to="/boot" replace />} />
    </Routes>
  );
}
