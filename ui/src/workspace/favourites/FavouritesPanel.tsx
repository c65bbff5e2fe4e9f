import { useCallback, type KeyboardEvent } from "react";
import { MethodBadge } from "../../shared/ui/MethodBadge";
import { cx } from "../../shared/ui/classNames";
import { useStoreItems } from "../useStoreSnapshot";
import { useWorkbench } from "../context";
import { FavouriteStar } from "./FavouriteStar";
import { favouriteRequests, itemName, requestOf } from "./favouriteItems";
import { useFavouritesStore } from "./favouritesStore";
import { openItemTab, useActiveTabId } from "./tabsSeam";

/** The sidebar's list of favourite requests. */
export function FavouritesPanel() {
  const { store, workspace, userId } = useWorkbench();
  const ids = useFavouritesStore((s) => s.ids);
  const active = useActiveTabId(workspace.id);
  const requests = useStoreItems(
    store,
    useCallback((snapshot) => favouriteRequests(snapshot.items, ids), [ids]),
  );
  const open = (id: string) => openItemTab(userId, workspace.id, id);
  const onKey = (event: KeyboardEvent, id: string) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    open(id);
  };

  return (
    <section className="vl-fav-panel" aria-label="Favourites" data-testid="favourites-panel">
      <header className="vl-fav-header">Favourites</header>
      {requests.length === 0 ? (
        <p className="vl-fav-empty" data-testid="favourites-empty">
          Star a request to keep it here.
        </p>
      ) : (
        <ul className="vl-fav-list">
          {requests.map((item) => {
            const request = requestOf(item);
            return (
              <li
                key={item.id}
                className={cx("vl-fav-row", item.id === active && "vl-fav-row-active")}
                data-testid={`fav-row-${item.id}`}
                title={request.url}
                tabIndex={0}
                aria-current={item.id === active || undefined}
                onClick={() => open(item.id)}
                onKeyDown={(event) => onKey(event, item.id)}
              >
                <MethodBadge method={request.method} />
                <span className="vl-fav-name">{itemName(item)}</span>
                <FavouriteStar itemId={item.id} testId={`fav-star-${item.id}`} />
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
