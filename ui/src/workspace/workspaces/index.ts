export { OnboardingScreen } from "./OnboardingScreen";
export { PendingAccessScreen } from "./PendingAccessScreen";
export { forgetWorkspace } from "./forgetWorkspace";
export { useKeyGrants } from "./keyGrants";
export {
  dropWorkspace,
  useInvitationActions,
  useMemberActions,
  useMembers,
  useMyInvites,
  useWorkspaceInvites,
} from "./memberActions";
export { memberInitials, memberName, sortMembers } from "./members";
export { connectPendingLinks, useOpenPendingLink, usePendingLink, type PendingLink, type PendingLinks } from "./pendingLink";
export { useCreateWorkspace, useRenameWorkspace, useUnlockedUserId, useWorkspaces, workspaceQueryKeys } from "./queries";
export { assignableRoles, canEditItems, canGrantKeys, canLeave, canManageMember, canManageWorkspace, isOwner, ROLE_LABELS } from "./roles";
export { ENCRYPTED_WORKSPACE, isOpenable, WORKSPACE_NAME_MAX, workspaceName, type ListedWorkspace } from "./workspaceData";
