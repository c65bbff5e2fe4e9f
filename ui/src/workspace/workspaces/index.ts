export { OnboardingScreen } from "./OnboardingScreen";
export { useCreateWorkspace, useRenameWorkspace, useWorkspaces, workspaceQueryKeys } from "./queries";
export { ENCRYPTED_WORKSPACE, workspaceName, type ListedWorkspace } from "./workspaceData";
export { assignableRoles, canEditItems, canManageMember, canManageWorkspace, ROLE_LABELS } from "./roles";
