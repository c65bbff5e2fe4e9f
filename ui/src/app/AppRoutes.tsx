import { Navigate, Route, Routes } from "react-router-dom";
import { BootScreen } from "./BootScreen";
import { RequireEncryptionState, RequireSignedIn, RequireSignedOut } from "./Guards";
import { HomeRedirect } from "./HomeRedirect";
import { Placeholder } from "./screens/Placeholder";
import { WorkspaceRoute } from "./WorkspaceRoute";

const signedOut = (title: string, testId: string) => (
  <RequireSignedOut>
    <Placeholder title={title} testId={testId} />
  </RequireSignedOut>
);

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/boot" element={<BootScreen />} />
      <Route path="/sign-in" element={signedOut("Sign in", "sign-in-screen")} />
      <Route path="/mfa" element={signedOut("Two-factor authentication", "mfa-screen")} />
      <Route path="/sign-up" element={signedOut("Create your account", "sign-up-screen")} />
      <Route path="/verify-email" element={signedOut("Verify your email", "verify-email-screen")} />
      <Route path="/forgot-password" element={signedOut("Reset your password", "forgot-password-screen")} />
      <Route path="/reset-password" element={signedOut("Choose a new password", "reset-password-screen")} />
      <Route
        path="/encryption/setup"
        element={
          <RequireEncryptionState state="needsSetup">
            <Placeholder title="Set up encryption" testId="encryption-setup-screen" />
          </RequireEncryptionState>
        }
      />
      <Route
        path="/encryption/unlock"
        element={
          <RequireEncryptionState state="locked">
            <Placeholder title="Unlock" testId="unlock-screen" />
          </RequireEncryptionState>
        }
      />
      <Route
        path="/encryption/recover"
        element={
          <RequireEncryptionState state="locked">
            <Placeholder title="Recover your keys" testId="recover-screen" />
          </RequireEncryptionState>
        }
      />
      <Route
        path="/home"
        element={
          <RequireSignedIn>
            <HomeRedirect />
          </RequireSignedIn>
        }
      />
      <Route
        path="/onboarding/workspace"
        element={
          <RequireSignedIn>
            <Placeholder title="Create your first workspace" testId="onboarding-screen" />
          </RequireSignedIn>
        }
      />
      <Route
        path="/w/:workspaceId"
        element={
          <RequireSignedIn>
            <WorkspaceRoute />
          </RequireSignedIn>
        }
      />
      <Route path="/open/:workspaceId/:itemId" element={<Placeholder title="Opening link" testId="open-link-screen" />} />
      <Route path="*" element={<Navigate to="/boot" replace />} />
    </Routes>
  );
}
