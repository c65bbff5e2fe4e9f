// Members as the settings list shows them.
import type { Member } from "../../shared/api/records";
import { ROLE_RANK } from "./roles";

/** The member's name, or the e-mail when the name is empty. */
export const memberName = (member: Pick<Member, "name" | "email">): string => member.name || member.email;

/** The first letters of the first two words of the trimmed name, else the e-mail's first character; upper-cased. */
export function memberInitials(member: Pick<Member, "name" | "email">): string {
  const words = member.name.trim().split(/\s+/).filter(Boolean);
  const initials = words.length > 0 ? words.slice(0, 2).map((w) => [...w][0]).join("") : ([...member.email][0] ?? "");
  return initials.toUpperCase();
}

/** Owner first, then admins, editors and viewers; within a role by name (or e-mail) in locale order. */
export function sortMembers<M extends Pick<Member, "role" | "name" | "email">>(members: readonly M[]): M[] {
  return [...members].sort((a, b) => ROLE_RANK[b.role] - ROLE_RANK[a.role] || memberName(a).localeCompare(memberName(b)));
}
