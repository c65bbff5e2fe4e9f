import type { ReactNode } from "react";
import { Navigate, Route, Routes } from "react-router-dom";
import { EncryptionSetupScreen } from "../account/EncryptionSetupScreen";
import { ForgotPasswordScreen } from "../account/ForgotPasswordScreen";
import { RecoverScreen } from "../account/RecoverScreen";
import { UnlockScreen } from "../account/UnlockScreen";
import { MfaScreen } from "../account/MfaScreen";
import { ResetPasswordScreen } from "../account/ResetPasswordScreen";
import { SignInScreen } from "../account/SignInScreen";
import { SignUpScreen } from "../account/SignUpScreen";
import { VerifyEmailScreen } from "../account/VerifyEmailScreen";
import { BootScreen } from "./BootScreen";
import { RequireEncryptionState, RequireSignedIn, RequireSignedOut } from "./Guards";
import { HomeRedirect } from "./HomeRedirect";
import { Placeholder } from "./screens/Placeholder";
import type { EncryptionState } from "../account/sessionStore";
import { WorkspaceRoute } from "./WorkspaceRoute";
import { OnboardingScreen } from "../workspace/workspaces";

// Screens whose own work lands later are placeholders with their title and test id.
const screen = (title: string, testId: string) => <Placeholder title={title} testId={testId} />;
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
      <Route path="/open/:workspaceId/:itemId" element={screen("Opening link", "open-link-screen")} />
      <Route path="*" element={<Navigate to="/boot" replace />} />
    </Routes>
  );
}
